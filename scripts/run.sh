#!/usr/bin/env bash
# Sets up what building and running need, builds velkar, velkar-hc, the
# bundled help and everything else `cmake --install build` takes, and opens
# the viewer on the bundled help. Arguments are passed to velkar (host
# options, then the command tail). The build's own output goes to
# build/build.log; a line for each phase, and the progress, come here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run

build=build
log=$build/build.log
mkdir -p "$build"
: >"$log"
started=$SECONDS

# Told where the log is when a phase fails, with its end.
failed() {
  echo >&2
  echo "run.sh: $1 failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
}

echo "Configuring (the log: $log)"
# A new build folder leaves out the tests and benchmarks, which the test
# command builds; an existing one keeps its settings.
settings=()
[ -f "$build/CMakeCache.txt" ] || settings=(-DVELKAR_TESTS=OFF -DVELKAR_BENCH=OFF)
cmake -S . -B "$build" "${settings[@]}" >>"$log" 2>&1 || failed "the configuration"

# cmake's "[ 42%]" lines condensed: on a terminal one line kept up to date,
# else a line at each quarter.
echo "Building"
shown=-1
while IFS= read -r line; do
  printf '%s\n' "$line" >>"$log"
  [[ $line =~ ^\[\ *([0-9]+)%\] ]] || continue
  percent=${BASH_REMATCH[1]}
  if [ -t 1 ]; then
    [ "$percent" -ne "$shown" ] && printf '\r  %3d%%' "$percent"
  elif [ $((percent / 25)) -gt $((shown / 25)) ] || [ "$shown" -lt 0 ]; then
    printf '  %3d%%\n' "$percent"
  fi
  shown=$percent
done < <(cmake --build "$build" -j"$(nproc)" --target installable 2>&1; echo "[exit $?]")
[ -t 1 ] && [ "$shown" -ge 0 ] && echo
tail -n 1 "$log" | grep -q '^\[exit 0\]$' || failed "the build"
echo "Built in $((SECONDS - started)) s: $build/bin/velkar, $build/bin/velkar-hc"

exec "$build/bin/velkar" "$@"
