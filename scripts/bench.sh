#!/usr/bin/env bash
# Builds the benchmarks and the programs optimised, measures every figure
# beside its anchor in one run, and writes the results into the build folder:
# results.json (every number, with the machine), results.txt (the table, then
# every benchmark), summary.md (the table in Markdown) and samples/ (each
# measurement). doc/benchmarks.md explains each figure.
#
#   bash scripts/bench.sh                         # every figure
#   bash scripts/bench.sh flood echo              # those parts only
#   BENCH_FILTER=LookUpName bash scripts/bench.sh benchmarks
#
# Parts: benchmarks (Google Benchmark, in bench/), first-frame and page-bytes
# (bench/viewer), flood and echo (bench/monitor), man-import and search
# (bench/man).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
build=${BENCH_BUILD:-build-bench}
filter=${BENCH_FILTER:-.}
repetitions=${BENCH_REPETITIONS:-5}
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(benchmarks first-frame page-bytes flood echo man-import search)

bash scripts/setup.sh
need python3  # the report and the flood's output
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELKAR_BENCH=ON -DVELKAR_TESTS=OFF -DVELKAR_DOS=OFF >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  --target velkar-bench velkar velkar-hc velkar_help ptyframe ptytime ptyecho

# The samples of one run only: a figure is never reported from an older one.
samples="$build/samples"
rm -rf "$samples"
mkdir -p "$samples"

for part in "${parts[@]}"; do
  echo "== $part"
  case $part in
    benchmarks)
      # Repetitions in random order, so that a slow spell of the machine
      # falls on several benchmarks rather than on all runs of one.
      "$build/bench/velkar-bench" --benchmark_filter="$filter" --benchmark_min_time=0.5 \
        --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
        --benchmark_display_aggregates_only=true \
        --benchmark_out="$samples/benchmarks.json" --benchmark_out_format=json ;;
    first-frame|page-bytes) bash "bench/viewer/$part.sh" "$build" "$samples" ;;
    flood|echo) bash "bench/monitor/$part.sh" "$build" "$samples" ;;
    man-import) bash bench/man/import.sh "$build" "$samples" ;;
    search) bash bench/man/search.sh "$build" "$samples" ;;
    *) echo "unknown part: $part" >&2; exit 2 ;;
  esac
done
python3 bench/report.py "$build"
