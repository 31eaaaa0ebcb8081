#!/usr/bin/env bash
# Installs the Debian packages that are missing (nothing when all are there).
#
#   bash scripts/setup.sh run   # what building and running velkar and velkar-hc need
#   bash scripts/setup.sh       # that and everything the tests, the DOS program,
#                               # the man pages, the package and the benchmarks need
set -euo pipefail

# Building velkar, velkar-hc and the bundled help, and running them.
run_packages=(cmake make g++ pkg-config binutils libncurses-dev libvterm-dev
              zlib1g-dev liblzma-dev libbz2-dev)

# The rest, one line for each use; a new test's package goes here.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev              # tests and benchmarks
  g++-multilib dosbox                                     # the DOS program's tests
  clang libclang-rt-14-dev                                # fuzzing
  xvfb xdotool imagemagick chromium fonts-dejavu-core     # trying the screen and the web pages as a user
  go-md2man man-db dpkg-dev lintian                       # the man pages and the Debian package
  locales manpages-dev manpages-ru-dev                    # other locales; the machine's man pages as help
  vim tmux emacs-nox                                      # the editors' settings
)

case ${1:-all} in
run) packages=("${run_packages[@]}") ;;
all) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*) echo "usage: bash scripts/setup.sh [run]" >&2; exit 2 ;;
esac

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
