#!/usr/bin/env bash
# velkar-hc --system as a user runs it, pinned to two processors: a full run
# with nothing kept from before, then a run after a package of 50 man pages
# was installed (section 8's first 50 pages under new names in a folder of
# their own on MANPATH), and the data file's size; beside the system's own
# man index (mandb, into a folder of its own) made from nothing and brought
# up to date after the same package. Samples in system.tsv, one line a run:
# WHAT PROGRAM SECONDS BYTES.
#   bench/system/build.sh BUILD_DIR SAMPLES_DIR
source "$(dirname "$0")/../common.sh"
figure_setup "$@"
need mandb

export HOME="$work/user" XDG_DATA_HOME="$work/user/data" XDG_CACHE_HOME="$work/user/cache"
mkdir -p "$HOME"
manpath=$(man -w)
package="$work/package/man/man1"
mkdir -p "$package"
index="$work/index"
mkdir -p "$index"
printf 'MANDB_MAP %s %s\n' $(echo "$manpath:$work/package/man" | tr : '\n' | while read -r f; do
  echo "$f $index/$(echo "$f" | tr / _)"; done) >"$work/man_db.conf"

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
run() {  # WHAT PROGRAM COMMAND...: one timed run on two processors
  local what=$1 program=$2 start end
  shift 2
  start=$EPOCHREALTIME
  taskset -c 0,1 "$@" >/dev/null 2>&1 || true
  end=$EPOCHREALTIME
  local bytes=0
  [ "$program" = velkar-hc ] && bytes=$(stat -c %s "$XDG_DATA_HOME/velkar/SYSTEM.HLP")
  [ "$program" = mandb ] && bytes=$(du -sb "$index" | cut -f1)
  echo "$what $program $(seconds "$start" "$end") $bytes" >>"$samples/system.tsv"
}

: >"$samples/system.tsv"
run full velkar-hc env MANPATH="$manpath" "$build/bin/velkar-hc" --system
run full mandb mandb -C "$work/man_db.conf" -c -q
pages=(/usr/share/man/man8/*.8.gz)
for page in "${pages[@]:0:50}"; do
  name=$(basename "$page" .8.gz)
  zcat "$page" | sed "s/^\.TH \([^ ]*\) 8/.TH pkg\1 1/" | gzip >"$package/pkg$name.1.gz"
done
run package velkar-hc env MANPATH="$manpath:$work/package/man" "$build/bin/velkar-hc" --system
run package mandb mandb -C "$work/man_db.conf" -q
