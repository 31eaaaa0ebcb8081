#!/usr/bin/env bash
# velkar-hc compiling large sources, beside gzip over the same text: a
# generated source of 160,000 sections of Russian text with links (about
# 44 MB), and the text of the whole system's man help as the data file that
# the part search-all built holds it (decompiled; left out when that part has
# not run). Paired rounds, each running both for every source, and
# velkar-hc writing the data file alone (velkar-hc-data: an output not named
# .HLP gets no search file), which shows what the search file adds. Samples
# in compile.tsv, one line per run: ROUND PROGRAM SECONDS SOURCE_BYTES
# OUTPUT_BYTES SOURCE. With BENCH_BEFORE, the earlier velkar-hc too.
#   bench/hc/compile.sh BUILD_DIR SAMPLES_DIR
source "$(dirname "$0")/../common.sh"
figure_setup "$@"
rounds=${COMPILE_ROUNDS:-3}
need gzip

# Sections of three lines, each linking to the next, behind a contents page
# (the source of the benchmark Compile, larger).
awk -v n=160000 'BEGIN {
  print "#default | Содержание"; print "[S0]"
  for (i = 0; i < n; i++) {
    print "# S" i " | Раздел " i
    for (line = 0; line < 3; line++) print "Текст раздела " i ", строка " line ": см. [S" (i + 1) % n "] и {важно}."
  }
}' >"$work/generated.src"
sources=(generated)
all=${BENCH_ALL_HLP:-$build/man/ALL.HLP}
if [ -f "$all" ]; then
  "$build/bin/velkar-hc" --decompile "$all" >"$work/man.src"
  sources+=(man)
fi

run_velkar-hc() { "$build/bin/velkar-hc" "$1" -o "$work/out.HLP" 2>/dev/null; stat -c %s "$work/out.HLP"; }
run_velkar-hc-before() { "$before/bin/velkar-hc" "$1" -o "$work/out.HLP" 2>/dev/null; stat -c %s "$work/out.HLP"; }
run_velkar-hc-data() { "$build/bin/velkar-hc" "$1" -o "$work/out.DAT" 2>/dev/null; stat -c %s "$work/out.DAT"; }
run_gzip() { gzip -c "$1" | wc -c; }
programs=(velkar-hc velkar-hc-data gzip)
[ -n "$before" ] && programs+=(velkar-hc-before)

out="$samples/compile.tsv"
: >"$out"
for round in $(seq "$rounds"); do
  for source in "${sources[@]}"; do
    file="$work/$source.src"
    for program in $(in_turns "$round" "${programs[@]}"); do
      start=$EPOCHREALTIME
      bytes=$("run_$program" "$file")
      end=$EPOCHREALTIME
      echo "$round $program $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $(stat -c %s "$file") $bytes $source" >>"$out"
    done
  done
done
