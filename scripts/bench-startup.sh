#!/usr/bin/env bash
# Times the application from its start until its window is shown, against two
# references of the same size over repeated runs under a private display: a
# bare Qt window, and a main window with a Japanese menu bar and a few labels
# (what fonts, menus and the frame cost any Qt program of this kind).
#   scripts/bench-startup.sh [--reference PROBE] [BUILD_DIR] [RUNS]
# BUILD_DIR defaults to build-bench (configured as Release when missing).
# --reference also times PROBE, the startup probe of another build of the
# application (say, of the commit before a change), in the same interleaved
# runs, and gives the ratio of the two.
# Each program is a benchmark build (the application's is
# orfa-beginner-startup-probe, the same libraries as orfa-beginner) that prints
# the wall-clock time of its first exposed and painted frame and quits; the
# time is counted from just before the program is started.
set -euo pipefail
reference=
if [ "${1:-}" = --reference ]; then
  reference=$(realpath "$2")
  shift 2
fi
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-20}
app=$build/app-folder/orfa-beginner-startup-probe
bare=$build/bench/startup/ob_bare_window
menu=$build/bench/startup/ob_menu_window

if [ -z "${OB_BENCH_STARTUP_INNER:-}" ]; then
  if [ ! -x "$app" ] || [ ! -x "$bare" ] || [ ! -x "$menu" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOB_BUILD_TESTS=OFF -DOB_BUILD_BENCH=ON >/dev/null
  fi
  cmake --build "$build" --target orfa-beginner-startup-probe ob_pictures ob_bare_window ob_menu_window >/dev/null
  OB_BENCH_STARTUP_INNER=1 exec scripts/with-xvfb.sh "$0" ${reference:+--reference "$reference"} "$build" "$runs"
fi

# One run: milliseconds from the start to the first shown frame.
time_once() {
  local start out shown
  start=$(date +%s%N)
  out=$(timeout 30 "$1" 2>/dev/null)
  shown=$(sed -n 's/^shown_at_us=//p' <<<"$out")
  if [ -z "$shown" ]; then
    echo "no shown time from $1" >&2
    exit 1
  fi
  echo $(((shown * 1000 - start) / 1000))
}

summary() {
  sort -n | awk -v name="$1" '
    { v[NR] = $1; sum += $1 }
    END {
      med = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%-14s runs %3d  min %7.1f ms  median %7.1f ms  mean %7.1f ms  max %7.1f ms\n",
             name, NR, v[1] / 1000, med / 1000, sum / NR / 1000, v[NR] / 1000
    }'
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A warm-up run of each, then the three alternate so all see the same caches.
time_once "$app" >/dev/null
time_once "$menu" >/dev/null
time_once "$bare" >/dev/null
[ -z "$reference" ] || time_once "$reference" >/dev/null
app_times=()
menu_times=()
bare_times=()
reference_times=()
for _ in $(seq "$runs"); do
  app_times+=("$(time_once "$app")")
  [ -z "$reference" ] || reference_times+=("$(time_once "$reference")")
  menu_times+=("$(time_once "$menu")")
  bare_times+=("$(time_once "$bare")")
done
printf '%s\n' "${app_times[@]}" | summary "orfa-beginner"
printf '%s\n' "${menu_times[@]}" | summary "menu window"
printf '%s\n' "${bare_times[@]}" | summary "bare window"
app_median=$(printf '%s\n' "${app_times[@]}" | median)
menu_median=$(printf '%s\n' "${menu_times[@]}" | median)
bare_median=$(printf '%s\n' "${bare_times[@]}" | median)
awk -v a="$app_median" -v m="$menu_median" -v b="$bare_median" 'BEGIN {
  printf "median ratio   orfa-beginner / menu window %.2f   orfa-beginner / bare window %.2f\n", a / m, a / b
}'
if [ -n "$reference" ]; then
  printf '%s\n' "${reference_times[@]}" | summary "reference"
  reference_median=$(printf '%s\n' "${reference_times[@]}" | median)
  awk -v a="$app_median" -v r="$reference_median" 'BEGIN {
    printf "median ratio   orfa-beginner / reference %.3f\n", a / r
  }'
fi
