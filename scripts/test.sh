#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test under a private display.
set -euo pipefail
cd "$(dirname "$0")/.."
# An include that runs up a layer fails before anything is built.
scripts/check-layers.sh
scripts/install-deps.sh
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DOB_SANITIZE=ON -DOB_BUILD_BENCH=OFF
status=0
scripts/with-xvfb.sh ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" || status=$?
if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh short || status=$?
fi
exit "$status"
