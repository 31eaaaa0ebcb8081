#!/usr/bin/env bash
# velkar --search over the whole system's help: the bundled help and every
# man page of sections 1 to 8 that man's search path holds (velkar-hc --man,
# built once into BUILD_DIR/man, or the data file BENCH_ALL_HLP names),
# pinned to two processors, beside ripgrep with one thread over the same
# text as the data file holds it (decompiled, one file a section), for a
# text that many sections hold, one that few do and one that none does.
# velkar searches as a user's does, through the search file beside each data
# file, and again with the same data files alone (velkar-expanded), which
# expands every section. Paired rounds, each running all of them for every
# text, in turns, ripgrep pinned to the same two processors. Samples in
# search-all.tsv, one line per run: ROUND PROGRAM SECONDS LINES TEXT, the
# data file's, its search file's and the text's sizes and section count in
# search-all-size, and the load average before and after the rounds in
# search-all-load. With BENCH_BEFORE, the earlier velkar too.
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
cp "$build/bin/"*.HLP "$build/bin/"*.HLS "$build/bin/VELKAR.INI" "$home/"
cp "$all" "$home/ALL.HLP"
"$build/bin/velkar-hc" --info "$home/VELKAR.INI" --add 'C:\ALL.HLP' 'Man pages' >/dev/null

# The search file as the current compiler writes it: one that is missing, or
# older than the data file or the compiler, is made again by compiling the
# data file's text, so that the search never falls back to expanding.
search_file() { case $1 in *.hlp) echo "${1%.*}.hls" ;; *) echo "${1%.*}.HLS" ;; esac; }
hls=$(search_file "$all")
if [ -f "$hls" ] && [ "$hls" -nt "$all" ] && [ "$hls" -nt "$build/bin/velkar-hc" ]; then
  cp "$hls" "$home/ALL.HLS"
else
  "$build/bin/velkar-hc" --decompile "$all" >"$work/all.txt"
  "$build/bin/velkar-hc" "$work/all.txt" -o "$home/ALL.HLP"
  rm "$work/all.txt"
fi
for file in "$home/"*.HLP; do
  [ -f "$(search_file "$file")" ] || { echo "no search file beside $file" >&2; exit 1; }
done

# The same data files without their search files: the search expands them.
expanded="$work/expanded"
mkdir -p "$expanded"
cp "$home/"*.HLP "$home/VELKAR.INI" "$expanded/"

# The text of every section, a file each, as ripgrep would search pages.
pages="$work/pages"
mkdir -p "$pages"
for file in "$home/"*.HLP; do "$build/bin/velkar-hc" --decompile "$file"; done | awk -v dir="$pages" '
  /^```$/ { verbatim = !verbatim }
  /^#/ && !verbatim { if (out) close(out); out = sprintf("%s/%06d.txt", dir, ++n) }
  out { print > out }
'
echo "$(stat -c %s "$home/ALL.HLP") $(stat -c %s "$home/ALL.HLS") $(find "$pages" -type f -printf "%s\n" | awk "{ s += \$1 } END { print s }") $(find "$pages" -type f | wc -l)" >"$samples/search-all-size"

pin=()
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then pin=(taskset -c 0,1); fi
run_velkar() { "${pin[@]}" "$velkar" --home "$home" --search "$1"; }
run_velkar-expanded() { "${pin[@]}" "$velkar" --home "$expanded" --search "$1"; }
run_velkar-before() { "${pin[@]}" "$before/bin/velkar" --home "$home" --search "$1"; }
programs=(velkar velkar-expanded rg)
[ -n "$before" ] && programs+=(velkar-before)
run_rg() { "${pin[@]}" rg -j1 -i -F -l -- "$1" "$pages"; }

out="$samples/search-all.tsv"
: >"$out"
cut -d' ' -f1-3 /proc/loadavg >"$samples/search-all-load"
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
cut -d' ' -f1-3 /proc/loadavg >>"$samples/search-all-load"
