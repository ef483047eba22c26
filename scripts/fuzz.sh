#!/usr/bin/env bash
# Builds every libFuzzer target of fuzz/ with clang and runs each one in turn.
#   scripts/fuzz.sh short [NAME...]          about 30 seconds per target (the test script's run)
#   scripts/fuzz.sh long SECONDS [NAME...]   SECONDS per target
# With NAMEs, only the targets fuzz_NAME run.
# Target fuzz_NAME starts from the seeds in fuzz/corpus/NAME/ (with the
# dictionary fuzz/NAME.dict when there is one) and keeps what it
# learns in BUILD/corpus/NAME/; a crash, hang or leak is saved in BUILD/findings/NAME/
# and makes the script exit non-zero. BUILD is build-fuzz, or $OB_FUZZ_BUILD_DIR
# (a long run in the background takes a folder of its own).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 short [NAME...] | long SECONDS [NAME...]" >&2
  exit 2
}
case "${1:-}" in
  short)
    seconds=30
    shift
    ;;
  long)
    seconds=${2:-}
    [[ "$seconds" =~ ^[0-9]+$ ]] || usage
    shift 2
    ;;
  *) usage ;;
esac
wanted=("$@")

build=${OB_FUZZ_BUILD_DIR:-build-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOB_BUILD_FUZZ=ON -DOB_BUILD_TESTS=OFF -DOB_BUILD_BENCH=OFF -DOB_SANITIZE=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null

list="$build/fuzz-targets.txt"
targets=()
while read -r name path; do
  [ -n "$name" ] || continue
  if [ ${#wanted[@]} -gt 0 ] && [[ " ${wanted[*]} " != *" $name "* ]]; then
    continue
  fi
  targets+=("$name:$path")
done <"$list"
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz targets${wanted:+ named ${wanted[*]}} in fuzz/" >&2
  exit 1
fi
for t in "${targets[@]}"; do
  cmake --build "$build" --target "fuzz_${t%%:*}" --parallel "$(nproc)"
done

status=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for t in "${targets[@]}"; do
  name=${t%%:*}
  exe=${t#*:}
  work="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds+=("fuzz/corpus/$name")
  dict=()
  [ -f "fuzz/$name.dict" ] && dict+=("-dict=fuzz/$name.dict")
  echo "== fuzz_$name for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" "$work" "${seeds[@]}"; then
    echo "fuzz_$name: FINDING, see $findings/" >&2
    status=1
  fi
done
exit "$status"
