#!/usr/bin/env bash
# Times the player's start-up against its references, runs interleaved:
#   scripts/bench-player-startup.sh [--build] [--display :N] [--runtime DIR]
#                                   [BUILD_DIR] [RUNS] [BASE_BUILD_DIR]   (build-bench, 20)
# The shared options are those of scripts/bench-lib.sh: --build builds the programs
# first, otherwise BUILD_DIR is used as it is.
# BUILD_DIR/bench/player/orfa-player-probe is ORFA.EXE with probes: it prints, in
# milliseconds since the moment before this script started it, when the SoundFont
# was loaded (synth-ready), when the first block of sound was handed to the audio
# device, and when its window was first exposed, and ends once it has both. The
# references, each run right after it: a program that only loads the SoundFont
# through FluidSynth (on one thread, as the player does, and with FluidSynth's
# defaults), and a bare Qt window (bench/startup). With BASE_BUILD_DIR, an older
# build's ORFA.EXE --probe-startup joins the rotation as "before". Each run plays
# into ALSA's null device, an audio thread that takes blocks at once.
set -euo pipefail
# shellcheck source=scripts/bench-lib.sh
source "$(dirname "$0")/bench-lib.sh"
bench_parse_options "$@"
set -- "${bench_args[@]}"
cd "$bench_root"
build=${1:-build-bench}
runs=${2:-20}
base=${3:-}
probe="$build/bench/player/orfa-player-probe"
load="$build/bench/player/ob_soundfont_load_only"
bare="$build/bench/startup/ob_bare_window"
bench_programs "$build" "orfa-player-probe ob_soundfont_load_only ob_bare_window" \
  "$probe" "$load" "$bare"
[ -z "$base" ] || [ -x "$base/app-folder/ORFA.EXE" ] || bench_die "no $base/app-folder/ORFA.EXE"
bench_enter_display "$0"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench_runtime "$work"
export ASAN_OPTIONS=detect_leaks=0
printf 'P120\r\nd4 r4 m4 f4 s2\r\n' >"$work/tyoi.txt"
: >"$work/all.log"

# Appends "WHO STAGE MS" lines for one run of a program that prints probe lines.
probe_run() {
  local who=$1
  shift
  local t0
  t0=$(bench_now_ns)
  OB_PROBE_T0=$t0 "$@" 2>"$work/run.log" >/dev/null || true
  awk -v w="$who" '$1 == "probe" { print w, $2, $3 }' "$work/run.log" >>"$work/all.log"
}
bare_run() {
  local t0 shown
  t0=$(bench_now_ns)
  shown=$(OB_EXIT_WHEN_SHOWN=1 "$bare" 2>/dev/null | sed -n 's/^shown_at_us=//p' || true)
  [ -z "$shown" ] || echo "bare-window window-exposed $(bench_ms "$t0" "${shown}000")" >>"$work/all.log"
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

# The times of one program at one stage, one a line.
times_of() {
  awk -v w="$1" -v s="$2" '$1 == w && $2 == s { print $3 }' "$work/all.log"
}
med() {
  times_of "$1" "$2" | bench_median
}
echo "Player start-up, $runs interleaved runs, medians in ms from process start:"
printf '  %-18s %-26s %8s %8s %8s\n' program stage median min max
for who in player before load-one-thread load-defaults bare-window; do
  for stage in synth-ready first-block-to-device window-exposed window-shown; do
    read -r _ min median _ max < <(times_of "$who" "$stage" | bench_stats) || continue
    printf '  %-18s %-26s %8.1f %8.1f %8.1f\n' "$who" "$stage" "$median" "$min" "$max"
  done
done
ratio() {
  local r
  r=$(bench_ratio "$(med "$1" "$2")" "$(med "$3" "$4")" %5.2f) || return 1
  printf '  %-58s %s\n' "$5" "$r"
}
echo "Ratios of medians:"
ratio player synth-ready load-one-thread synth-ready "SoundFont ready / load only, one thread (goal <= 1.1)" || true
ratio player synth-ready load-defaults synth-ready "SoundFont ready / load only, FluidSynth defaults" || true
ratio player window-exposed bare-window window-exposed "window exposed / bare Qt window (goal <= 1.5)" || true
ratio before synth-ready load-defaults synth-ready "before: SoundFont ready / load only, defaults" || true
ratio before window-shown bare-window window-exposed "before: window shown / bare Qt window" || true
