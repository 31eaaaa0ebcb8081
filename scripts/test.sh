#!/usr/bin/env bash
# Sets everything up, builds and runs every test (the core's freestanding
# compile for the DOS program among them): a normal build, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded run of every
# fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

echo "== build and test"
# The tests and benchmarks on, also in a build folder that the run command made.
cmake -S . -B build -DVELKAR_WERROR=ON -DVELKAR_TESTS=ON -DVELKAR_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The DOS program and the benchmarks hold no code the sanitizers can watch.
echo "== build and test with sanitizers"
cmake -S . -B build-sanitize -DVELKAR_WERROR=ON -DVELKAR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DVELKAR_DOS=OFF -DVELKAR_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

echo "== fuzzing"
bash scripts/fuzz.sh  # every fuzz target for a bounded time (FUZZ_SECONDS, 60 s each)
