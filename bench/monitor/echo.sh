#!/usr/bin/env bash
# Keystroke echo: a key typed into a pseudo-terminal of 80 x 25 until its
# echo comes back, with cat reading the line there directly, under tmux and
# under velkar /R, one key to each in turn. Samples in echo.tsv, one line per
# key: KEY DIRECT_US TMUX_US VELKAR_US.
#   bench/monitor/echo.sh BUILD_DIR SAMPLES_DIR
source "$(dirname "$0")/../common.sh"
figure_setup "$@"
keys=${ECHO_KEYS:-1000}
socket=velkar-bench-echo
need tmux
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

"$tools/ptyecho" "$keys" cat -- tmux -L "$socket" -f /dev/null new-session cat -- "$velkar" --command cat /R |
  awk '{ print NR, $0 }' >"$samples/echo.tsv"
