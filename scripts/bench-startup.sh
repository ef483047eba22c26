#!/usr/bin/env bash
# Times the application from its start until its window is shown, against two
# references of the same size over repeated runs on a display: a bare Qt window,
# and a main window with a Japanese menu bar and a few labels (what fonts, menus
# and the frame cost any Qt program of this kind).
#   scripts/bench-startup.sh [--build] [--display :N] [--runtime DIR]
#                            [--reference PROBE] [BUILD_DIR] [RUNS]   (build-bench, 20)
# The shared options are those of scripts/bench-lib.sh: --build builds the programs
# first, otherwise BUILD_DIR is used as it is.
# --reference also times PROBE, the startup probe of another build of the
# application (say, of the commit before a change), in the same interleaved
# runs, and gives the ratio of the two.
# Each program is a benchmark build (the application's is
# orfa-beginner-startup-probe, the same libraries as orfa-beginner) that prints
# the wall-clock time of its first exposed and painted frame and quits; the
# time is counted from just before the program is started.
set -euo pipefail
# shellcheck source=scripts/bench-lib.sh
source "$(dirname "$0")/bench-lib.sh"
bench_parse_options "$@"
set -- "${bench_args[@]}"
reference=
if [ "${1:-}" = --reference ]; then
  [ $# -ge 2 ] || bench_die "--reference needs a startup probe"
  reference=$(realpath "$2")
  [ -x "$reference" ] || bench_die "the reference $2 is not a program"
  shift 2
fi
cd "$bench_root"
build=${1:-build-bench}
runs=${2:-20}
app=$build/app-folder/orfa-beginner-startup-probe
bare=$build/bench/startup/ob_bare_window
menu=$build/bench/startup/ob_menu_window
bench_programs "$build" "orfa-beginner-startup-probe ob_pictures ob_bare_window ob_menu_window" \
  "$app" "$bare" "$menu"
bench_enter_display "$0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench_runtime "$work"

# One run: milliseconds from the start to the first shown frame.
time_once() {
  local start out shown
  start=$(bench_now_ns)
  out=$(timeout 30 "$1" 2>/dev/null)
  shown=$(sed -n 's/^shown_at_us=//p' <<<"$out")
  [ -n "$shown" ] || bench_die "no shown time from $1"
  bench_ms "$start" "${shown}000"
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
printf '%s\n' "${app_times[@]}" | bench_summary "orfa-beginner"
printf '%s\n' "${menu_times[@]}" | bench_summary "menu window"
printf '%s\n' "${bare_times[@]}" | bench_summary "bare window"
app_median=$(printf '%s\n' "${app_times[@]}" | bench_median)
menu_median=$(printf '%s\n' "${menu_times[@]}" | bench_median)
bare_median=$(printf '%s\n' "${bare_times[@]}" | bench_median)
echo "median ratio   orfa-beginner / menu window $(bench_ratio "$app_median" "$menu_median")" \
  "  orfa-beginner / bare window $(bench_ratio "$app_median" "$bare_median")"
if [ -n "$reference" ]; then
  printf '%s\n' "${reference_times[@]}" | bench_summary "reference"
  reference_median=$(printf '%s\n' "${reference_times[@]}" | bench_median)
  echo "median ratio   orfa-beginner / reference $(bench_ratio "$app_median" "$reference_median" %.3f)"
fi
