#!/usr/bin/env bash
# Names the tests that failed in the last ctest run of BUILD, with their failed
# checks. Long logs keep only their end; this goes last, where it still shows.
#   scripts/failed-tests.sh BUILD
set -uo pipefail
build=${1:?usage: $0 BUILD}
failed=$build/Testing/Temporary/LastTestsFailed.log
[ -s "$failed" ] || exit 0
echo "== failed tests of $build ($(nproc) cores):"
cat "$failed"
grep -E -A1 '^(FAIL!|XPASS|QFATAL)|ERROR: AddressSanitizer|runtime error:' \
  "$build/Testing/Temporary/LastTest.log" | head -40
exit 0
