#!/usr/bin/env bash
# Builds the benchmarks and the programs optimised, measures every figure
# beside its anchor in one run, and writes the results into the build folder:
# results.json (every number, with the machine), results.txt (the table, then
# every benchmark), summary.md (the table in Markdown) and samples/ (each
# measurement, and parts.tsv: each part's time, load and processors).
# doc/benchmarks.md explains each figure.
#
#   bash scripts/bench.sh                         # every figure (or: all)
#   bash scripts/bench.sh flood echo              # those parts only
#   BENCH_FILTER=LookUpName bash scripts/bench.sh benchmarks
#
# Parts, in the order a whole run takes them: benchmarks (Google Benchmark,
# in bench/), first-frame, page-bytes and cold-start (bench/viewer), flood
# and echo (bench/monitor), man-import, search (bench/man), system
# (bench/system: velkar-hc --system from nothing and after a package),
# search-all (bench/man) and compile (bench/hc; after search-all, whose data
# file it also compiles). BENCH_BEFORE=FOLDER: an earlier build measured in
# the same rounds (bench/common.sh).
# The whole script is read before any of it runs (the braces around it), so
# that the tree may change during a run of many minutes.
{
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
build=${BENCH_BUILD:-build-bench}
filter=${BENCH_FILTER:-.}
repetitions=${BENCH_REPETITIONS:-5}
# The in-process benchmarks first, on a machine nothing of the run has yet
# loaded; the short whole-process figures next (the cold start drops the
# page cache, which the later parts fill again as they start); then the
# imports and searches, each of which warms what it reads.
all=(benchmarks first-frame page-bytes cold-start flood echo man-import search system search-all compile)
parts=("$@")
[ ${#parts[@]} -gt 0 ] && [ "${parts[*]}" != all ] || parts=("${all[@]}")
for part in "${parts[@]}"; do
  [[ " ${all[*]} " == *" $part "* ]] || { echo "unknown part: $part (parts: ${all[*]})" >&2; exit 2; }
done

bash scripts/setup.sh
need python3  # the report and the flood's output
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELKAR_BENCH=ON -DVELKAR_TESTS=OFF -DVELKAR_DOS=OFF >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  --target velkar-bench velkar velkar-hc velkar_help ptyframe ptytime ptyecho

# The samples of one run only: a figure is never reported from an older one.
samples="$build/samples"
rm -rf "$samples"
mkdir -p "$samples"

run_benchmarks() {
  # Repetitions in random order, so that a slow spell of the machine falls on
  # several benchmarks rather than on all runs of one.
  "$build/bench/velkar-bench" --benchmark_filter="$filter" --benchmark_min_time=0.5 \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true \
    --benchmark_out="$samples/benchmarks.json" --benchmark_out_format=json || return
  # The earlier build's expansion and coder, for the figures before and after.
  [ -z "${BENCH_BEFORE:-}" ] ||
    "$BENCH_BEFORE/bench/velkar-bench" --benchmark_filter='ExpandSection|PlainDecoder|LzssEncode' \
      --benchmark_min_time=0.5 --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
      --benchmark_display_aggregates_only=true \
      --benchmark_out="$samples/benchmarks-before.json" --benchmark_out_format=json
}

part_script() {
  case $1 in
    first-frame|page-bytes|cold-start) echo "bench/viewer/$1.sh" ;;
    flood|echo) echo "bench/monitor/$1.sh" ;;
    man-import) echo bench/man/import.sh ;;
    search|search-all) echo "bench/man/$1.sh" ;;
    compile) echo bench/hc/compile.sh ;;
    system) echo bench/system/build.sh ;;
  esac
}

# The processors a part's timed runs are pinned to, as its script pins them
# (taskset -c LIST), or all of them.
part_cores() {
  local cores=""
  [ -z "$1" ] || cores=$(grep -o 'taskset -c [0-9][0-9,-]*' "$1" | awk '{ print $3 }' | sort -u | paste -sd/ -)
  echo "${cores:-all}"
}

load() { cut -d' ' -f1 /proc/loadavg; }

# Each part's start, end, load average (one minute) at both and processors,
# one line a part: PART START END LOAD_START LOAD_END CORES STATUS. A part
# that fails is reported and the run goes on, so that one broken script
# does not cost the other figures.
failed=()
for part in "${parts[@]}"; do
  echo "== $part"
  start=$EPOCHREALTIME load_start=$(load) status=0
  script=$(part_script "$part")
  if [ "$part" = benchmarks ]; then
    run_benchmarks || status=$?
  else
    bash "$script" "$build" "$samples" || status=$?
  fi
  echo "$part $start $EPOCHREALTIME $load_start $(load) $(part_cores "$script") $status" >>"$samples/parts.tsv"
  [ "$status" -eq 0 ] || { echo "== $part failed ($status)" >&2; failed+=("$part"); }
done
python3 bench/report.py "$build"
[ ${#failed[@]} -eq 0 ] || { echo "failed: ${failed[*]}" >&2; exit 1; }
exit
}
