#!/usr/bin/env bash
# Installs the Debian packages the build needs (skipped when all are present).
set -euo pipefail
packages=(cmake make g++ g++-multilib libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev libvterm-dev zlib1g-dev liblzma-dev libbz2-dev pkg-config binutils dosbox xvfb xdotool imagemagick
          clang libclang-rt-14-dev go-md2man man-db dpkg-dev chromium fonts-dejavu-core locales
          manpages-dev manpages-ru-dev vim tmux emacs-nox)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
