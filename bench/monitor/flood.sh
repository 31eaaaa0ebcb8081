#!/usr/bin/env bash
# 200 MiB of program output (lines of 79 characters, some in colour, as a
# build log looks) through velkar /R, through tmux, and straight into a
# pseudo-terminal of 80 x 25, with the peak memory of each: paired rounds,
# each running all three in turns. Samples in flood.tsv, one line per run:
# ROUND SETUP SECONDS BYTES PEAK_KIB; the output's size in flood-bytes.
#   bench/monitor/flood.sh BUILD_DIR SAMPLES_DIR
source "$(dirname "$0")/../common.sh"
figure_setup "$@"
rounds=${FLOOD_ROUNDS:-7}
mebibytes=${FLOOD_MIB:-200}
socket=velkar-bench-flood
need tmux
need python3
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

python3 - "$work/output.txt" "$mebibytes" <<'PY'
import sys
path, mebibytes = sys.argv[1], int(sys.argv[2])
plain = "".join(chr(0x20 + (i * 7) % 95) for i in range(79)) + "\n"
coloured = "\x1b[1;32mok\x1b[0m " + plain[:70] + " \x1b[33mwarn\x1b[0m\n"
block = (plain * 9 + coloured) * 100
with open(path, "w") as f:
    for _ in range(mebibytes * 1024 * 1024 // len(block)):
        f.write(block)
PY
flood="cat $work/output.txt"
stat -c %s "$work/output.txt" >"$samples/flood-bytes"

run_velkar() { "$tools/ptytime" "$velkar" --command "$flood" /R; }
run_tmux() { "$tools/ptytime" tmux -L "$socket" -f /dev/null new-session "$flood"; }
run_raw() { "$tools/ptytime" cat "$work/output.txt"; }

out="$samples/flood.tsv"
: >"$out"
setups=(velkar tmux raw)
for round in $(seq "$rounds"); do
  for i in 0 1 2; do
    setup=${setups[(round + i) % 3]}
    echo "$round $setup $("run_$setup")" >>"$out"
  done
done
