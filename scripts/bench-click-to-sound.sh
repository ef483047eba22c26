#!/usr/bin/env bash
# Times a click on the convert button to the first sound, on the real application
# and player, with and without a player to replace:
#   scripts/bench-click-to-sound.sh [--build] [--display :N] [--runtime DIR]
#                                   [--preview] [BUILD_DIR] [RUNS]   (build-bench, 15)
# --preview times the release that places a note to the note preview's first
# sound instead: a first note on a fresh start, then later notes.
# The shared options are those of scripts/bench-lib.sh: --build builds the driver
# (bench/e2e/click_to_sound) and the application folder in BUILD_DIR first, otherwise
# the folder is used as it is. The driver copies the application folder into a
# temporary one and starts its own PulseAudio daemon and, unless --display names
# one, its own Xvfb; the application's runtime folder is a private one unless
# --runtime names one. Nothing else of the machine's display, sound or build tree
# is touched.
# Each of the RUNS pairs is a run with no player running and then one that replaces
# the player the first one started.
set -euo pipefail
# shellcheck source=scripts/bench-lib.sh
source "$(dirname "$0")/bench-lib.sh"
bench_parse_options "$@"
set -- "${bench_args[@]}"
mode=()
if [ "${1:-}" = --preview ]; then
  mode=(--preview)
  shift
fi
cd "$bench_root"
build=${1:-build-bench}
runs=${2:-15}
driver=$build/bench/e2e/click_to_sound
bench_programs "$build" click_to_sound "$driver"
[ -z "${OB_BENCH_DISPLAY:-}" ] || mode+=(--display "$OB_BENCH_DISPLAY")
[ -z "${OB_BENCH_RUNTIME:-}" ] || mode+=(--runtime "$OB_BENCH_RUNTIME")
export ASAN_OPTIONS=detect_leaks=0
exec "$driver" "${mode[@]}" "$build/app-folder" "$runs"
