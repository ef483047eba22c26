#!/usr/bin/env bash
# Times the player's start-up over repeated runs:
#   scripts/bench-player-startup.sh [BUILD_DIR] [RUNS]     (defaults: build-bench, 20)
# Each run starts BUILD_DIR/app-folder/ORFA.EXE --probe-startup on a short play
# file; the player prints, in milliseconds since the moment before this script
# started it, when its window was shown, when the synthesizer had its SoundFont,
# and when the first block of sound was handed to the audio device. With no sound
# device (as in a container), that last stage is the first block rendered into a
# scratch buffer instead, which the report names. Needs a display: a private Xvfb
# is started when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-20}
player="$build/app-folder/ORFA.EXE"
if [ ! -x "$player" ]; then
  echo "no $player: build it first, e.g. scripts/build.sh $build -DCMAKE_BUILD_TYPE=Release" >&2
  exit 1
fi
if [ -z "${OB_STARTUP_INNER:-}" ]; then
  OB_STARTUP_INNER=1 exec scripts/with-xvfb.sh "$0" "$build" "$runs"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'P120\r\nd4 r4 m4 f4 s2\r\n' >"$work/tyoi.txt"

# Two kinds of run: the player's own search for a sound device (pulseaudio, then
# alsa; none in a container), and ALSA's null device, which has an audio thread
# that takes blocks at once, so the hand-over of the first block is measured.
measure() {
  local label=$1 device=$2
  : >"$work/all.log"
  for i in $(seq "$runs"); do
    t0=$(date +%s%N)
    OB_PROBE_T0=$t0 OB_PLAYER_ALSA_DEVICE=$device ASAN_OPTIONS=detect_leaks=0 \
      "$player" --probe-startup "$work/tyoi.txt" 2>"$work/run.log" >/dev/null || true
    grep '^probe ' "$work/run.log" >>"$work/all.log" || true
  done
  echo "ORFA.EXE start-up, $label, $runs runs (ms from process start):"
  printf '  %-32s %8s %8s %8s %5s\n' stage median min max runs
  for stage in window-shown synth-ready first-block-to-device first-block-rendered-no-device; do
    awk -v s="$stage" '$2 == s { print $3 }' "$work/all.log" | sort -g >"$work/stage"
    m=$(wc -l <"$work/stage")
    [ "$m" -gt 0 ] || continue
    awk -v s="$stage" -v m="$m" '
      { a[NR] = $1 }
      END {
        med = (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
        printf "  %-32s %8.1f %8.1f %8.1f %5d\n", s, med, a[1], a[m], m
      }' "$work/stage"
  done
}

measure "own device search" ""
measure "ALSA null device" null
