#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, the simulated PC in checked-memory mode) and runs
# each for a bounded time, starting from its seed corpus in fuzz/corpus/.
#
#   bash scripts/fuzz.sh                    # every target, 60 s each
#   FUZZ_SECONDS=3600 bash scripts/fuzz.sh render   # one target, an hour
#   bash scripts/fuzz.sh --seeds            # rewrite fuzz/corpus/ from the writer
#
# An input that crashes, touches memory the program does not own, breaks an
# invariant or runs longer than FUZZ_TIMEOUT seconds (an endless loop) is a
# finding: it is saved under build-fuzz/findings/ and the script fails.
# Reproduce one with: build-fuzz/fuzz/fuzz_TARGET build-fuzz/findings/FILE
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
timeout=${FUZZ_TIMEOUT:-10}
build=${FUZZ_BUILD:-build-fuzz}
all=(lookup render chooser decode hc web decompile texinfo)

seeds=0
targets=()
for arg in "$@"; do
  case "$arg" in
    --seeds) seeds=1 ;;
    lookup|render|chooser|decode|hc|web|decompile|texinfo) targets+=("$arg") ;;
    *) echo "usage: fuzz.sh [--seeds] [${all[*]}]" >&2; exit 2 ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

CC=clang CXX=clang++ cmake -S . -B "$build" -DVELKAR_FUZZ=ON -DVELKAR_TESTS=OFF -DVELKAR_HOST=OFF \
  -DVELKAR_DOS=OFF -DVELKAR_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$seeds" = 1 ]; then
  cmake --build "$build" -j"$(nproc)" --target fuzz_seeds
  rm -rf fuzz/corpus
  "$build/fuzz/fuzz_seeds" fuzz/corpus
  echo "seed corpus written to fuzz/corpus/"
  exit 0
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
mkdir -p "$build/findings"
# The targets' files live in a temporary folder of the build. A run must
# leave nothing there, and clears what a run that died left: a folder of a
# process that has ended stands for one.
export TMPDIR="$(cd "$build" && pwd)/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
sh -c 'exit 0' & ended=$!
wait "$ended"
mkdir "$TMPDIR/velkar-fuzz-$ended"
failed=()
for t in "${targets[@]}"; do
  echo "== fuzz $t for ${seconds} s"
  # New inputs go to the build's own corpus; the kept seeds are only read.
  mkdir -p "$build/corpus/$t"
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
       "$build/corpus/$t" "fuzz/corpus/$t" 2>"$build/fuzz-$t.log"; then
    failed+=("$t")
    tail -n 60 "$build/fuzz-$t.log"
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$build/fuzz-$t.log" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/findings/)"
  exit 1
fi
# The help compiler's targets have no simulated PC, and clear nothing.
pcs=0
for t in "${targets[@]}"; do
  case "$t" in hc|web|decompile) ;; *) pcs=1 ;; esac
done
if [ "$pcs" = 1 ]; then
  left=$(find "$TMPDIR" -mindepth 1 -maxdepth 1)
  if [ -n "$left" ]; then
    echo "the fuzz targets left in the temporary folder: $left"
    exit 1
  fi
fi
echo "fuzzing found nothing in ${targets[*]}"
