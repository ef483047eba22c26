#!/usr/bin/env bash
# Times a click on the convert button to the first sound, on the real application
# and player, with and without a player to replace:
#   scripts/bench-click-to-sound.sh [--build] [--display :N] [--runtime DIR]
#       [--preview | --configured] [--busy N] [--reference APP_FOLDER] [BUILD_DIR] [RUNS]
#                                                                   (build-bench, 15)
# --preview times the release that places a note to the note preview's first
# sound instead: a first note on a fresh start, then later notes.
# --configured has begin.ini name a copy of ORFA.EXE in another folder: a player the
# user chose, which is started as it always was and never handed to a standby.
# --busy N keeps N processes spinning on the processors throughout.
# --reference APP_FOLDER also times the application folder of another build (say,
# of the commit before a change) with the same driver, a pair of runs of each in
# turn, and prints the medians of both side by side.
# The shared options are those of scripts/bench-lib.sh: --build builds the driver
# (bench/e2e/click_to_sound) and the application folder in BUILD_DIR first, otherwise
# the folder is used as it is. The driver copies the application folder into a
# temporary one and starts its own PulseAudio daemon and, unless --display names
# one, its own Xvfb; the application's runtime folder is a private one unless
# --runtime names one. Nothing else of the machine's display, sound or build tree
# is touched.
# Each of the RUNS pairs is a run with no player running and then one that replaces
# the player the first one started; an application that keeps a standby player has
# one ready before each click.
set -euo pipefail
# shellcheck source=scripts/bench-lib.sh
source "$(dirname "$0")/bench-lib.sh"
bench_parse_options "$@"
set -- "${bench_args[@]}"
mode=()
busy=0
reference=
while [ $# -gt 0 ]; do
  case $1 in
    --preview | --configured) mode+=("$1") ;;
    --busy)
      [ $# -ge 2 ] || bench_die "--busy needs a number"
      busy=$2
      shift
      ;;
    --reference)
      [ $# -ge 2 ] || bench_die "--reference needs an application folder"
      reference=$(realpath "$2")
      [ -x "$reference/orfa-beginner" ] || bench_die "$2 holds no orfa-beginner"
      shift
      ;;
    *) break ;;
  esac
  shift
done
cd "$bench_root"
build=${1:-build-bench}
runs=${2:-15}
driver=$build/bench/e2e/click_to_sound
bench_programs "$build" click_to_sound "$driver"
[ -z "${OB_BENCH_DISPLAY:-}" ] || mode+=(--display "$OB_BENCH_DISPLAY")
[ -z "${OB_BENCH_RUNTIME:-}" ] || mode+=(--runtime "$OB_BENCH_RUNTIME")
export ASAN_OPTIONS=detect_leaks=0

spinners=()
trap '[ ${#spinners[@]} -eq 0 ] || kill "${spinners[@]}" 2>/dev/null || true' EXIT
for _ in $(seq 1 "$busy"); do
  sh -c 'while :; do :; done' &
  spinners+=($!)
done

if [ -z "$reference" ]; then
  "$driver" "${mode[@]}" "$build/app-folder" "$runs"
  exit
fi

# A pair of runs of each application folder in turn; the run lines are kept.
work=$(mktemp -d)
trap '[ ${#spinners[@]} -eq 0 ] || kill "${spinners[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
for round in $(seq 1 "$runs"); do
  for side in this reference; do
    folder=$build/app-folder
    [ "$side" = this ] || folder=$reference
    "$driver" "${mode[@]}" "$folder" 1 | sed -n "s/^run  *1 /$side /p" | tee -a "$work/runs"
  done
  echo "round $round of $runs done" >&2
done

# The median of one figure of one case and side: FIELD is the word before its value.
median_of() {
  awk -v side="$1" -v kind="$2" -v field="$3" '
    $1 == side && $2 == kind {
      for (i = 3; i < NF; i++) if ($i == field && $(i + 1) + 0 >= 0) print $(i + 1)
    }' "$work/runs" | bench_median | awk '{ printf "%.1f", $1 }'
}
printf '%-10s %-14s %10s %10s %7s\n' case "ms to" this reference ratio
if [[ " ${mode[*]} " == *" --preview "* ]]; then
  # Run lines of the preview: "SIDE note N first|later sound MS ms".
  note_median() {
    awk -v side="$1" -v kind="$2" '$1 == side && $2 == "note" && $4 == kind { print $6 }' \
      "$work/runs" | bench_median | awk '{ printf "%.1f", $1 }'
  }
  for kind in first later; do
    a=$(note_median this "$kind")
    b=$(note_median reference "$kind")
    printf '%-10s %-14s %10s %10s %7s\n' "$kind" note "${a:--}" "${b:--}" \
      "$(bench_ratio "$a" "$b" || echo -)"
  done
  exit
fi
for kind in no-player replacing; do
  for field in sound player window; do
    a=$(median_of this "$kind" "$field")
    b=$(median_of reference "$kind" "$field")
    printf '%-10s %-14s %10s %10s %7s\n' "$kind" "$field" "${a:--}" "${b:--}" \
      "$(bench_ratio "$a" "$b" || echo -)"
  done
done
