#!/usr/bin/env bash
# velkar --search over the whole system's help as a user gets it: the
# bundled help and the data file velkar-hc --system makes of every man page
# that man's search path holds and every Texinfo manual on the Info path
# (built once into BUILD_DIR/man/ALL.HLP, for a user of its own, or the data
# file BENCH_ALL_HLP names), pinned to two processors, beside ripgrep with
# one thread over the same text as the data file holds it (decompiled, one
# file a section), for a text that many sections hold, one that few do and
# one that none does. velkar searches as a user's does, through the search
# file beside each data file, and again with the same data files alone
# (velkar-expanded), which expands every section. Paired rounds, each
# running all of them for every text, in turns, ripgrep pinned to the same
# two processors. Samples in search-all.tsv, one line per run: ROUND PROGRAM
# SECONDS LINES TEXT, the data file's, its search file's and the text's
# sizes and section count in search-all-size, and the load average before
# and after the rounds in search-all-load. With BENCH_BEFORE, the earlier
# velkar too.
#   bench/man/search-all.sh BUILD_DIR SAMPLES_DIR
source "$(dirname "$0")/../common.sh"
figure_setup "$@"
rounds=${SEARCH_ALL_ROUNDS:-21}
texts=("file descriptor" "opens the file" "no page says this")
need rg ripgrep

# The pages rendered for it are kept beside it, so that a newer compiler
# makes it again in seconds; the user's own help and settings are not read.
all=${BENCH_ALL_HLP:-$build/man/ALL.HLP}
if [ -z "${BENCH_ALL_HLP:-}" ] && [ ! "$all" -nt "$build/bin/velkar-hc" ]; then
  mkdir -p "$build/man" "$work/user"
  HOME="$work/user" XDG_DATA_HOME="$work/user/data" XDG_CACHE_HOME="$work/user/cache" \
    "$build/bin/velkar-hc" --system -o "$all" 2>/dev/null
fi
home="$work/home"
mkdir -p "$home"
cp "$build/bin/"*.HLP "$build/bin/"*.HLS "$build/bin/VELKAR.INI" "$home/"
cp "$all" "$home/ALL.HLP"
"$build/bin/velkar-hc" --info "$home/VELKAR.INI" --add 'C:\ALL.HLP' 'The system' >/dev/null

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
# The decompiled source gives a section once under each of its names: each
# file starts with the heading in place of the name, and the copies go.
for file in "$home/"*.HLP; do "$build/bin/velkar-hc" --decompile "$file"; done | awk -v dir="$pages" '
  /^```$/ { verbatim = !verbatim }
  /^#/ && !verbatim {
    if (out) close(out)
    out = sprintf("%s/%06d.txt", dir, ++n)
    heading = $0; if (heading ~ /\|/) sub(/^[^|]*\| */, "", heading); else sub(/^# */, "", heading)
    print heading > out; next
  }
  out { print > out }
'
(cd "$pages" && find . -type f -print0 | xargs -0 md5sum | sort | awk 'seen[$1]++ { print $2 }' | xargs -r rm)
echo "$(stat -c %s "$home/ALL.HLP") $(stat -c %s "$home/ALL.HLS") $(find "$pages" -type f -printf "%s\n" | awk "{ s += \$1 } END { print s }") $(find "$pages" -type f | wc -l)" >"$samples/search-all-size"

pin=()
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then pin=(taskset -c 0,1); fi
run_velkar() { "${pin[@]}" "$velkar" --home "$home" --search "$1"; }
run_velkar-expanded() { "${pin[@]}" "$velkar" --home "$expanded" --search "$1"; }
run_velkar-before() { "${pin[@]}" "$before/bin/velkar" --home "$home" --search "$1"; }
programs=(velkar velkar-expanded rg)
[ -n "$before" ] && programs+=(velkar-before)
run_rg() { "${pin[@]}" rg -j1 -i -F -l -- "$1" "$pages"; }

cut -d' ' -f1-3 /proc/loadavg >"$samples/search-all-load"
timed_searches "$samples/search-all.tsv" "$rounds" texts "${programs[@]}"
cut -d' ' -f1-3 /proc/loadavg >>"$samples/search-all-load"
