#!/usr/bin/env bash
# Sets everything up, builds, and opens the viewer on the bundled help.
# Arguments are passed to velkar (host options, then the command tail).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DVELKAR_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target velkar velkar-hc velkar_help
exec build/bin/velkar "$@"
