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
tests_status=0
# ctest keeps an earlier run's list of failures when all pass.
rm -f build-asan/Testing/Temporary/LastTestsFailed.log
scripts/with-xvfb.sh ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" ||
  tests_status=$?
if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh short || status=$?
fi
# The fuzzers print a great deal after the tests: a failed test is named again last.
if [ "$tests_status" -ne 0 ]; then
  status=$tests_status
  scripts/failed-tests.sh build-asan
fi
exit "$status"
