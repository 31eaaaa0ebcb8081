#!/usr/bin/env bash
# velkar --search over the bundled help and the machine's man pages of
# sections 2 and 3 (velkar-hc --man 2,3, built once into BUILD_DIR/man),
# each with the search file the compiler wrote beside it, beside zcat and grep -i over the same pages' sources, for a few texts:
# one that few pages hold, one that many do, one in nearly every page, and
# one in none. Paired rounds, each running both for every text. Samples in
# search.tsv, one line per run: ROUND PROGRAM SECONDS LINES TEXT.
#   bench/man/search.sh BUILD_DIR SAMPLES_DIR
source "$(dirname "$0")/../common.sh"
figure_setup "$@"
rounds=${SEARCH_ROUNDS:-11}
texts=("opens the file" "file descriptor" "return value" "no page says this")

man="$build/man/MAN.HLP"
if [ ! "$man" -nt "$build/bin/velkar-hc" ]; then
  mkdir -p "$build/man"
  "$build/bin/velkar-hc" --man 2,3 -o "$man" 2>/dev/null
fi
home="$work/home"
mkdir -p "$home"
cp "$build/bin/"*.HLP "$build/bin/"*.HLS "$build/bin/VELKAR.INI" "$home/"
cp "$man" "$home/MAN.HLP"
cp "${man%.*}.HLS" "$home/MAN.HLS"
"$build/bin/velkar-hc" --info "$home/VELKAR.INI" --add 'C:\MAN.HLP' 'Man pages' >/dev/null
man_pages 2 3 >"$work/pages"

run_velkar() { "$velkar" --home "$home" --search "$1"; }
run_grep() { xargs zcat -f <"$work/pages" | grep -i -F -- "$1"; }

timed_searches "$samples/search.tsv" "$rounds" texts velkar grep
