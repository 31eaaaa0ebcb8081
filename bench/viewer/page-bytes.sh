#!/usr/bin/env bash
# The bytes the terminal gets for one Page Down from the top of a long
# section (ФОРМАТ of the C reference, whose next page is full to its last
# line), beside less paging over the same lines of the same text. Samples
# in page-bytes.tsv, one line per run: ROUND PROGRAM BYTES WRITES LINES,
# LINES being the lines the page moved.
#   bench/viewer/page-bytes.sh BUILD_DIR SAMPLES_DIR
source "$(dirname "$0")/../common.sh"
figure_setup "$@"
rounds=${PAGE_ROUNDS:-5}
section=ФОРМАТ
# The viewer's window shows 22 lines of the text and Page Down moves 21 of
# them. less is given a window of the same 22 lines (23 rows, its prompt on
# the last) and told to move 21, so that both bring in the same 21 lines.
window_lines=22
moved_lines=21
need less
section_text "$section" "$root/help/stdio.src" >"$work/page.txt"

run_velkar() { "$tools/ptyframe" --key "$key_page_down" --quit "$key_f10" -- "$velkar" "/S$section"; }
# less is paged with its own key: the PgDn sequence would be echoed at its
# prompt as it is read, some 40 bytes more.
run_less() {
  "$tools/ptyframe" --rows $((window_lines + 1)) --key " " --quit q -- less -z"$moved_lines" "$work/page.txt"
}

out="$samples/page-bytes.tsv"
: >"$out"
for round in $(seq "$rounds"); do
  for program in $(in_turns "$round" velkar less); do
    reply=$("run_$program" | grep '^key ')
    read -r _ _ bytes writes _ <<<"$reply"
    echo "$round $program $bytes $writes $moved_lines" >>"$out"
  done
done
