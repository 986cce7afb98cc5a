#!/usr/bin/env bash
# Installs what the program needs, builds the program and its tools (no
# tests, no benchmarks), makes the demo directory afresh and starts VOR in
# it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
scripts/deps.sh --runtime
scripts/build.sh -DVOR_TESTS=OFF -DVOR_BENCH=OFF
demo="$top/demo"
echo "Making the demo directory $demo afresh (any change in it from an earlier run is lost)."
scripts/make-demo.sh "$demo" >/dev/null
cd "$demo"
export VOR_SCAN_DB="$top/tools/scan/signatures"
status=0
"$top/build/vor" || status=$?
echo "The demo directory is $demo."
echo "scripts/demo.sh makes it afresh on every run."
exit "$status"
