#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them; the figures land in
# bench/results.json (every number) and bench/results.txt (the table).
# doc/benchmarks.md explains each figure.
#
#   bash scripts/bench.sh                      # all of them
#   BENCH_FILTER=LookUpName bash scripts/bench.sh   # those whose name matches
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
filter=${BENCH_FILTER:-.}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELKAR_BENCH=ON -DVELKAR_TESTS=OFF -DVELKAR_DOS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target velkar-bench
"$build/bench/velkar-bench" --benchmark_filter="$filter" --benchmark_min_time=0.5 \
  --benchmark_out=bench/results.json --benchmark_out_format=json | tee bench/results.txt
