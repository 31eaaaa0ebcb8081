#!/usr/bin/env bash
# velkar /Sfopen to its first whole frame with the page cache dropped before
# each start, beside less on the same text started the same way, then both
# again warm: paired rounds, each running all four. Needs root, for
# /proc/sys/vm/drop_caches; without it the part is left out. Samples in
# cold-start.tsv, one line per run: ROUND PROGRAM CACHE SECONDS BYTES WRITES
# FIRST_BYTE_SECONDS, CACHE being cold or warm. With BENCH_BEFORE, the
# earlier velkar too, on the help built beside it.
#   bench/viewer/cold-start.sh BUILD_DIR SAMPLES_DIR
source "$(dirname "$0")/../common.sh"
figure_setup "$@"
rounds=${COLD_ROUNDS:-11}
need less
if [ ! -w /proc/sys/vm/drop_caches ]; then
  echo "cold-start: /proc/sys/vm/drop_caches is not writable (not root): left out" >&2
  exit 0
fi
section_text fopen "$root/help/stdio.src" >"$work/fopen.txt"

run_velkar() { "$tools/ptyframe" --quit "$key_f10" -- "$velkar" /Sfopen; }
run_less() { "$tools/ptyframe" --quit q -- less "$work/fopen.txt"; }
run_velkar-before() { VELKAR_HOME="$before/bin" "$tools/ptyframe" --quit "$key_f10" -- "$before/bin/velkar" /Sfopen; }
programs=(velkar less)
[ -n "$before" ] && programs+=(velkar-before)
# Everything read from disk again: the program, its libraries, the help,
# terminfo and the locale. The harness itself is started warm.
drop() { sync; echo 3 >/proc/sys/vm/drop_caches; "$tools/ptyframe" --help >/dev/null 2>&1 || true; }

out="$samples/cold-start.tsv"
: >"$out"
for round in $(seq "$rounds"); do
  for program in $(in_turns "$round" "${programs[@]}"); do
    drop
    frame=$("run_$program")
    echo "$round $program cold ${frame#frame }" >>"$out"
    frame=$("run_$program")
    echo "$round $program warm ${frame#frame }" >>"$out"
  done
done
