#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
# The fuzz targets (the VOR.CFG reader, PKUNZIP's entry planning and its
# reading of the central directory) under libFuzzer with AddressSanitizer
# and UndefinedBehaviorSanitizer, briefly.
FUZZ_SECONDS="${FUZZ_SECONDS:-30}" scripts/fuzz.sh
# The tools under the same sanitizers, on PKUNZIP's tests and the hostile
# corpus.
scripts/sanitize.sh
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
