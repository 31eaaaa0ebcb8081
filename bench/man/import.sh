#!/usr/bin/env bash
# velkar-hc --man 2,3: the whole import of the machine's man pages of
# sections 2 and 3 (manpages-dev) into one data file, pinned to two
# processors, beside man alone rendering the same pages four at a time (two
# for each processor, as velkar-hc runs them) with the same settings: paired
# rounds, each running both. velkar-hc's peak memory (the most resident,
# from GNU time) and the size of the data file it wrote go beside its time.
# Samples in man-import.tsv, one line per run: ROUND PROGRAM SECONDS PAGES
# PEAK_KB DATA_BYTES (0 0 for man). Then one run of every section (1 to 8,
# some minutes; MAN_ALL=0 leaves it out), its peak beside the data file and
# the search file it wrote, in man-import-all.tsv: SECONDS PAGES PEAK_KB
# DATA_BYTES SEARCH_BYTES.
#   bench/man/import.sh BUILD_DIR SAMPLES_DIR
source "$(dirname "$0")/../common.sh"
figure_setup "$@"
rounds=${MAN_ROUNDS:-3}
sections=(2 3)
[ -x /usr/bin/time ] || need_package time

# Two processors, where the machine has them.
pin=()
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then pin=(taskset -c 0,1); fi

# What the formatter renders.
man_pages "${sections[@]}" >"$work/pages"
pages=$(wc -l <"$work/pages")

run_velkar-hc() {
  /usr/bin/time -f %M -o "$work/peak" "${pin[@]}" "$build/bin/velkar-hc" --man 2,3 -o "$work/MAN.HLP" 2>/dev/null
  memory="$(cat "$work/peak") $(stat -c %s "$work/MAN.HLP")"
}
# As velkar-hc runs man on the system's pages (see tools/hc/man/render.cpp).
run_man() {
  memory="0 0"
  MANWIDTH=77 MANROFFOPT="-rLL=76n -rLT=76n -rHY=0" MAN_KEEP_FORMATTING=1 GROFF_NO_SGR=1 MANPAGER=cat \
    MAN_DISABLE_SECCOMP=1 "${pin[@]}" xargs -P4 -n1 man -l <"$work/pages" >/dev/null 2>&1
}

out="$samples/man-import.tsv"
: >"$out"
for round in $(seq "$rounds"); do
  for program in $(in_turns "$round" velkar-hc man); do
    start=$(date +%s.%N)
    "run_$program"
    end=$(date +%s.%N)
    echo "$round $program $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $pages $memory" >>"$out"
  done
done

# Every section, once: the peak of the largest import there is.
if [ "${MAN_ALL:-1}" != 0 ]; then
  every=(1 2 3 4 5 6 7 8)
  man_pages "${every[@]}" >"$work/every"
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/peak" "${pin[@]}" "$build/bin/velkar-hc" --man "$(IFS=,; echo "${every[*]}")" \
    -o "$work/EVERY.HLP" 2>/dev/null
  end=$(date +%s.%N)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $(wc -l <"$work/every")" \
    "$(cat "$work/peak") $(stat -c %s "$work/EVERY.HLP") $(stat -c %s "$work/EVERY.HLS")" >"$samples/man-import-all.tsv"
  rm -f "$work/EVERY.HLP" "$work/EVERY.HLS"
fi
