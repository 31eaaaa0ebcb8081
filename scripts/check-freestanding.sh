#!/usr/bin/env bash
# Compiles every file of the core as the DOS program will: 16-bit, no run-time
# library, no exceptions, no RTTI. Fails on the first file that does not.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for f in src/core/*.cpp src/startup/*.cpp src/helpdb/*.cpp src/viewer/*.cpp src/resident/*.cpp; do
  [ -e "$f" ] || continue
  if ! g++ -std=c++20 -m16 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib \
       -Wall -Wextra -Werror -Isrc -c "$f" -o /dev/null; then
    echo "not freestanding: $f"
    status=1
  fi
done
exit $status
