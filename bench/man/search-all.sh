#!/usr/bin/env bash
# velkar --search over the whole system's help: the bundled help and every
# man page of sections 1 to 8 that man's search path holds (velkar-hc --man,
# built once into BUILD_DIR/man, or the data file BENCH_ALL_HLP names),
# pinned to two processors, beside ripgrep with one thread over the same
# text as the data file holds it (decompiled, one file a section), for a
# text that many sections hold, one that few do and one that none does.
# Paired rounds, each running both for every text. Samples in
# search-all.tsv, one line per run: ROUND PROGRAM SECONDS LINES TEXT, and
# the data file's and the text's sizes and section count in search-all-size.
# With BENCH_BEFORE, the earlier velkar too.
#   bench/man/search-all.sh BUILD_DIR SAMPLES_DIR
source "$(dirname "$0")/../common.sh"
figure_setup "$@"
rounds=${SEARCH_ALL_ROUNDS:-21}
texts=("file descriptor" "opens the file" "no page says this")
need rg ripgrep

all=${BENCH_ALL_HLP:-$build/man/ALL.HLP}
if [ -z "${BENCH_ALL_HLP:-}" ] && [ ! "$all" -nt "$build/bin/velkar-hc" ]; then
  mkdir -p "$build/man"
  "$build/bin/velkar-hc" --man 1,2,3,4,5,6,7,8 -o "$all" 2>/dev/null
fi
home="$work/home"
mkdir -p "$home"
cp "$build/bin/"*.HLP "$build/bin/VELKAR.INI" "$home/"
cp "$all" "$home/ALL.HLP"
"$build/bin/velkar-hc" --info "$home/VELKAR.INI" --add 'C:\ALL.HLP' 'Man pages' >/dev/null

# The text of every section, a file each, as ripgrep would search pages.
pages="$work/pages"
mkdir -p "$pages"
for file in "$home/"*.HLP; do "$build/bin/velkar-hc" --decompile "$file"; done | awk -v dir="$pages" '
  /^```$/ { verbatim = !verbatim }
  /^#/ && !verbatim { if (out) close(out); out = sprintf("%s/%06d.txt", dir, ++n) }
  out { print > out }
'
echo "$(stat -c %s "$all") $(find "$pages" -type f -printf "%s\n" | awk "{ s += \$1 } END { print s }") $(find "$pages" -type f | wc -l)" >"$samples/search-all-size"

pin=()
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then pin=(taskset -c 0,1); fi
run_velkar() { "${pin[@]}" "$velkar" --home "$home" --search "$1"; }
run_velkar-before() { "${pin[@]}" "$before/bin/velkar" --home "$home" --search "$1"; }
programs=(velkar rg)
[ -n "$before" ] && programs+=(velkar-before)
run_rg() { rg -j1 -i -F -l -- "$1" "$pages"; }

out="$samples/search-all.tsv"
: >"$out"
for round in $(seq "$rounds"); do
  for text in "${texts[@]}"; do
    for program in $(in_turns "$round" "${programs[@]}"); do
      start=$EPOCHREALTIME
      lines=$("run_$program" "$text" | wc -l || true)
      end=$EPOCHREALTIME
      echo "$round $program $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $lines $text" >>"$out"
    done
  done
done
