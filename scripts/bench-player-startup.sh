#!/usr/bin/env bash
# Times the player's start-up against its references, runs interleaved:
#   scripts/bench-player-startup.sh [BUILD_DIR] [RUNS] [BASE_BUILD_DIR]   (build-bench, 20)
# BUILD_DIR/bench/player/orfa-player-probe is ORFA.EXE with probes: it prints, in
# milliseconds since the moment before this script started it, when the SoundFont
# was loaded (synth-ready), when the first block of sound was handed to the audio
# device, and when its window was first exposed, and ends once it has both. The
# references, each run right after it: a program that only loads the SoundFont
# through FluidSynth (on one thread, as the player does, and with FluidSynth's
# defaults), and a bare Qt window (bench/startup). With BASE_BUILD_DIR, an older
# build's ORFA.EXE --probe-startup joins the rotation as "before". Each run plays
# into ALSA's null device, an audio thread that takes blocks at once. Needs a
# display: a private Xvfb is started when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-20}
base=${3:-}
probe="$build/bench/player/orfa-player-probe"
load="$build/bench/player/ob_soundfont_load_only"
bare="$build/bench/startup/ob_bare_window"
for exe in "$probe" "$load" "$bare"; do
  if [ ! -x "$exe" ]; then
    echo "no $exe: build it first, e.g. scripts/build.sh $build -DCMAKE_BUILD_TYPE=Release" >&2
    exit 1
  fi
done
if [ -z "${OB_STARTUP_INNER:-}" ]; then
  OB_STARTUP_INNER=1 exec scripts/with-xvfb.sh "$0" "$build" "$runs" "$base"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" ASAN_OPTIONS=detect_leaks=0
printf 'P120\r\nd4 r4 m4 f4 s2\r\n' >"$work/tyoi.txt"
: >"$work/all.log"

# Appends "WHO STAGE MS" lines for one run of a program that prints probe lines.
probe_run() {
  local who=$1
  shift
  local t0
  t0=$(date +%s%N)
  OB_PROBE_T0=$t0 "$@" 2>"$work/run.log" >/dev/null || true
  awk -v w="$who" '$1 == "probe" { print w, $2, $3 }' "$work/run.log" >>"$work/all.log"
}
bare_run() {
  local t0
  t0=$(date +%s%N)
  OB_EXIT_WHEN_SHOWN=1 "$bare" 2>/dev/null |
    awk -F= -v t0="$t0" '$1 == "shown_at_us" { printf "bare-window window-exposed %.3f\n", ($2 * 1000 - t0) / 1e6 }' \
      >>"$work/all.log" || true
}

for _ in $(seq "$runs"); do
  probe_run player env OB_PLAYER_ALSA_DEVICE=null "$probe" "$work/tyoi.txt"
  probe_run load-one-thread "$load" --one-thread
  probe_run load-defaults "$load"
  bare_run
  if [ -n "$base" ]; then
    probe_run before env OB_PLAYER_ALSA_DEVICE=null "$base/app-folder/ORFA.EXE" --probe-startup \
      "$work/tyoi.txt"
  fi
done

med() {
  awk -v w="$1" -v s="$2" '$1 == w && $2 == s { print $3 }' "$work/all.log" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo "Player start-up, $runs interleaved runs, medians in ms from process start:"
printf '  %-18s %-26s %8s %8s %8s\n' program stage median min max
for who in player before load-one-thread load-defaults bare-window; do
  for stage in synth-ready first-block-to-device window-exposed window-shown; do
    awk -v w="$who" -v s="$stage" '$1 == w && $2 == s { print $3 }' "$work/all.log" | sort -g >"$work/v"
    [ -s "$work/v" ] || continue
    printf '  %-18s %-26s %8.1f %8.1f %8.1f\n' "$who" "$stage" "$(med "$who" "$stage")" \
      "$(head -1 "$work/v")" "$(tail -1 "$work/v")"
  done
done
ratio() {
  local a b
  a=$(med "$1" "$2")
  b=$(med "$3" "$4")
  [ -n "$a" ] && [ -n "$b" ] && awk -v a="$a" -v b="$b" -v l="$5" 'BEGIN { printf "  %-58s %5.2f\n", l, a / b }'
}
echo "Ratios of medians:"
ratio player synth-ready load-one-thread synth-ready "SoundFont ready / load only, one thread (goal <= 1.1)" || true
ratio player synth-ready load-defaults synth-ready "SoundFont ready / load only, FluidSynth defaults" || true
ratio player window-exposed bare-window window-exposed "window exposed / bare Qt window (goal <= 1.5)" || true
ratio before synth-ready load-defaults synth-ready "before: SoundFont ready / load only, defaults" || true
ratio before window-shown bare-window window-exposed "before: window shown / bare Qt window" || true
