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
# Parts: benchmarks (Google Benchmark, in bench/), first-frame, page-bytes
# and cold-start (bench/viewer), flood and echo (bench/monitor), man-import,
# search and search-all (bench/man), compile (bench/hc; after search-all,
# whose data file it also compiles); system (bench/system: velkar-hc --system
# from nothing and after a package, some minutes, so only when named).
# BENCH_BEFORE=FOLDER: an earlier build
# measured in the same rounds (bench/common.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
build=${BENCH_BUILD:-build-bench}
filter=${BENCH_FILTER:-.}
repetitions=${BENCH_REPETITIONS:-5}
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(benchmarks first-frame page-bytes cold-start flood echo man-import search search-all compile)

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
        --benchmark_out="$samples/benchmarks.json" --benchmark_out_format=json
      # The earlier build's expansion and coder, for the figures before and after.
      if [ -n "${BENCH_BEFORE:-}" ]; then
        "$BENCH_BEFORE/bench/velkar-bench" --benchmark_filter='ExpandSection|PlainDecoder|LzssEncode' \
          --benchmark_min_time=0.5 --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
          --benchmark_display_aggregates_only=true \
          --benchmark_out="$samples/benchmarks-before.json" --benchmark_out_format=json
      fi ;;
    first-frame|page-bytes|cold-start) bash "bench/viewer/$part.sh" "$build" "$samples" ;;
    flood|echo) bash "bench/monitor/$part.sh" "$build" "$samples" ;;
    man-import) bash bench/man/import.sh "$build" "$samples" ;;
    search) bash bench/man/search.sh "$build" "$samples" ;;
    search-all) bash bench/man/search-all.sh "$build" "$samples" ;;
    compile) bash bench/hc/compile.sh "$build" "$samples" ;;
    system) bash bench/system/build.sh "$build" "$samples" ;;
    *) echo "unknown part: $part" >&2; exit 2 ;;
  esac
done
python3 bench/report.py "$build"
