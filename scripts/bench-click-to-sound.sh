#!/usr/bin/env bash
# Times a click on the convert button to the first sound, on the real application
# and player, with and without a player to replace:
#   scripts/bench-click-to-sound.sh [--preview] [BUILD_DIR] [RUNS]   (build-bench, 15)
# --preview times the release that places a note to the note preview's first
# sound instead: a first note on a fresh start, then later notes.
# BUILD_DIR is configured as a Release build when it is not there yet, and the driver
# (bench/e2e/click_to_sound) and the application folder are built in it. The driver
# starts its own Xvfb and PulseAudio daemon and copies the application folder into a
# temporary one, so nothing of the machine's display, sound or build tree is touched.
# Each of the RUNS pairs is a run with no player running and then one that replaces
# the player the first one started.
set -euo pipefail
mode=()
if [ "${1:-}" = --preview ]; then
  mode=(--preview)
  shift
fi
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-15}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOB_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --parallel 4 --target click_to_sound >/dev/null
export ASAN_OPTIONS=detect_leaks=0
exec "$build/bench/e2e/click_to_sound" "${mode[@]}" "$build/app-folder" "$runs"
