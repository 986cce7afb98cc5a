#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# On, whatever an earlier scripts/demo.sh left in the build's cache.
scripts/build.sh -DVOR_TESTS=ON -DVOR_BENCH=ON
# The VOR.CFG reader under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, briefly.
FUZZ_SECONDS="${FUZZ_SECONDS:-30}" scripts/fuzz.sh
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
