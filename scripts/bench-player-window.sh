#!/usr/bin/env bash
# Times the player from its start until its window is mapped, for play files of
# different shapes, against a short file in the same run:
#   scripts/bench-player-window.sh [--build] [--display :N] [--runtime DIR]
#                                  [BUILD_DIR] [RUNS] [LIMIT_S]   (build-bench, 5, 60)
# The shared options are those of scripts/bench-lib.sh: --build builds the player
# first, otherwise BUILD_DIR is used as it is.
# For each file the report gives the median milliseconds until the window of class
# CN_ORFA is viewable, and until the player has ended on the close message sent at
# that moment (which waits for whatever blocks its event loop, such as laying out
# the text), each as a ratio to the short file's, and the player's peak resident
# memory. A run still going after LIMIT_S seconds is ended and counted as LIMIT_S.
set -euo pipefail
# shellcheck source=scripts/bench-lib.sh
source "$(dirname "$0")/bench-lib.sh"
bench_parse_options "$@"
set -- "${bench_args[@]}"
cd "$bench_root"
build=${1:-build-bench}
runs=${2:-5}
limit=${3:-60}
player="$build/app-folder/ORFA.EXE"
bench_programs "$build" ORFA.EXE "$player"
bench_enter_display "$0"

work=$(mktemp -d)
player_pid=""
cleanup() {
  if [ -n "$player_pid" ]; then
    pkill -P "$player_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# The player's close channel and any sound server it looks for live here, away
# from the sockets of everything else on the machine unless the caller chose a folder.
bench_runtime "$work"

printf 'P120\r\nd4 r4 m4 f4 s2\r\n' >"$work/short.txt"
# One line of notes with no blank to break it at, cut to SIZE bytes, and SIZE
# bytes of nothing but line ends.
one_line() {
  local size=$1
  { yes 'd8r8m8f8s4l4' || true; } | tr -d '\n' | head -c "$size" >"$work/line-$size.txt" || true
}
one_line 200000
one_line $((4 * 1024 * 1024 - 1))
head -c $((4 * 1024 * 1024)) /dev/zero | tr '\0' '\n' >"$work/lf.txt"

# Sends WINDOW the close message, as the application does to a player it replaces.
cat >"$work/close.py" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.POINTER(Event)]
d = x.XOpenDisplay(None)
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, e.xclient.window, 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
PY

# One run: milliseconds until the window is viewable, milliseconds until the
# player has ended on the close message sent at that moment (its event loop must
# be free for that), and its peak RSS in kB.
time_once() {
  local file=$1 start now mapped closed window=""
  start=$(bench_now_ns)
  ASAN_OPTIONS=detect_leaks=0 /usr/bin/time -f %M -o "$work/rss" "$player" "$file" \
    >/dev/null 2>&1 &
  player_pid=$!
  while [ -z "$window" ]; do
    window=$(xdotool search --onlyvisible --class CN_ORFA 2>/dev/null | head -1 || true)
    now=$(bench_now_ns)
    [ $(((now - start) / 1000000000)) -lt "$limit" ] || break
    [ -n "$window" ] || sleep 0.005
  done
  mapped=$(((now - start) / 1000000))
  [ -z "$window" ] || python3 "$work/close.py" "$window"
  while kill -0 "$player_pid" 2>/dev/null; do
    now=$(bench_now_ns)
    if [ $(((now - start) / 1000000000)) -ge "$limit" ]; then
      pkill -P "$player_pid" || true
      break
    fi
    sleep 0.005
  done
  now=$(bench_now_ns)
  closed=$(((now - start) / 1000000))
  wait "$player_pid" 2>/dev/null || true
  player_pid=""
  echo "$mapped $closed $(tail -1 "$work/rss")"
}

declare -A times closes rss
files=(short line-200000 "line-$((4 * 1024 * 1024 - 1))" lf)
time_once "$work/short.txt" >/dev/null # warm-up
for _ in $(seq "$runs"); do
  # The files alternate so that each sees the same state of the machine.
  for f in "${files[@]}"; do
    read -r ms closed kb < <(time_once "$work/$f.txt")
    times[$f]+="$ms "
    closes[$f]+="$closed "
    rss[$f]+="$kb "
  done
done

# The median and the largest of a list of numbers separated by blanks.
med() { tr ' ' '\n' <<<"$1" | bench_median; }
largest() { tr ' ' '\n' <<<"$1" | bench_stats | awk '{ print $5 }'; }
short_ms=$(med "${times[short]}")
short_closed=$(med "${closes[short]}")
echo "ORFA.EXE on play files, $runs runs each (limit ${limit}s); medians, ratios to the short file:"
printf '  %-14s %8s %9s %6s %10s %6s %8s\n' file bytes mapped_ms ratio closed_ms ratio peak_MB
for f in "${files[@]}"; do
  ms=$(med "${times[$f]}")
  closed=$(med "${closes[$f]}")
  kb=$(largest "${rss[$f]}")
  bytes=$(stat -c %s "$work/$f.txt")
  awk -v f="$f" -v b="$bytes" -v ms="$ms" -v s="$short_ms" -v c="$closed" -v sc="$short_closed" \
    -v kb="$kb" 'BEGIN { printf "  %-14s %8d %9.0f %6.2f %10.0f %6.2f %8.1f\n",
                         f, b, ms, ms / s, c, c / sc, kb / 1024 }'
done
