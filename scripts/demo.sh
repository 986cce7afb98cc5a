#!/usr/bin/env bash
# Installs what is missing, builds, makes a demo directory of archives
# and starts VOR in it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
scripts/deps.sh
scripts/build.sh
demo="$top/demo"
scripts/make-demo.sh "$demo"
cd "$demo"
export VOR_SCAN_DB="$top/tools/scan/signatures"
exec "$top/build/vor"
