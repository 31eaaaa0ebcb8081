#!/usr/bin/env bash
# velkar /Sfopen until its first frame is whole, beside less on the same
# text (the section as the viewer shows it), in pseudo-terminals of 80 x 25:
# paired rounds, each running both. Samples in first-frame.tsv, one line
# per run: ROUND PROGRAM SECONDS BYTES WRITES FIRST_BYTE_SECONDS.
#   bench/viewer/first-frame.sh BUILD_DIR SAMPLES_DIR
source "$(dirname "$0")/../common.sh"
figure_setup "$@"
rounds=${FRAME_ROUNDS:-21}
need less
section_text fopen "$root/help/stdio.src" >"$work/fopen.txt"

run_velkar() { "$tools/ptyframe" --quit "$key_f10" -- "$velkar" /Sfopen; }
run_less() { "$tools/ptyframe" --quit q -- less "$work/fopen.txt"; }

out="$samples/first-frame.tsv"
: >"$out"
for round in $(seq "$rounds"); do
  for program in $(in_turns "$round" velkar less); do
    frame=$("run_$program")
    echo "$round $program ${frame#frame }" >>"$out"
  done
done
