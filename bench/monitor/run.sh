#!/usr/bin/env bash
# Time to pass 200 MB of program output to the terminal: velkar /R against
# tmux, both in a pseudo-terminal of 80 x 25 on this machine, in one run.
# Fails when velkar is the slower. Usage: bench/monitor/run.sh [BUILD_DIR] [MEGABYTES]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-bench}"
megabytes="${2:-200}"
runs=5

if ! command -v tmux >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq tmux
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELKAR_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target velkar velkar_help >/dev/null

work="$(mktemp -d)"
trap 'tmux -L velkar-bench kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -o "$work/ptytime" "$root/bench/monitor/ptytime.cpp" -lutil
# Lines of 79 characters, some in colour, as a build log or a listing looks.
python3 - "$work/output.txt" "$megabytes" <<'PY'
import sys
path, megabytes = sys.argv[1], int(sys.argv[2])
plain = "".join(chr(0x20 + (i * 7) % 95) for i in range(79)) + "\n"
coloured = "\x1b[1;32mok\x1b[0m " + plain[:70] + " \x1b[33mwarn\x1b[0m\n"
block = (plain * 9 + coloured) * 100
with open(path, "w") as f:
    for _ in range(megabytes * 1024 * 1024 // len(block)):
        f.write(block)
PY
bytes=$(stat -c %s "$work/output.txt")
export TERM=xterm-256color
unset VELKAR_MONITOR TMUX

best() { sort -n | head -1; }
velkar_times=() tmux_times=()
for i in $(seq $runs); do
  velkar_times+=("$("$work/ptytime" "$build/bin/velkar" --command "cat $work/output.txt" /R | cut -d' ' -f1)")
  tmux_times+=("$("$work/ptytime" tmux -L velkar-bench -f /dev/null new-session "cat $work/output.txt" | cut -d' ' -f1)")
done
velkar_best=$(printf '%s\n' "${velkar_times[@]}" | best)
tmux_best=$(printf '%s\n' "${tmux_times[@]}" | best)
echo "output: $bytes bytes; best of $runs runs"
echo "velkar /R: $velkar_best s (${velkar_times[*]})"
echo "tmux:      $tmux_best s (${tmux_times[*]})"
if awk -v v="$velkar_best" -v t="$tmux_best" 'BEGIN { exit !(v <= t) }'; then
  echo "velkar is not slower"
else
  echo "velkar is slower" >&2
  exit 1
fi
