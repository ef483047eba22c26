#!/usr/bin/env bash
# Runs a command with a display: the existing one, or a private Xvfb started for it.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
# The lock files in /tmp do not show every display in use: a server in a chroot or a
# container that shares the network holds its number's abstract socket. A server that
# cannot take its number ends at once; one that can writes it (-displayfd) once it
# takes clients. The command never runs on another one's display.
work=$(mktemp -d)
xvfb=
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  : >"$work/display"
  Xvfb ":$n" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  until grep -q '^[0-9][0-9]*$' "$work/display" || ! kill -0 "$xvfb" 2>/dev/null; do
    sleep 0.1
  done
  if grep -q '^[0-9][0-9]*$' "$work/display"; then
    export DISPLAY=":$n"
    "$@"
    exit
  fi
  wait "$xvfb" 2>/dev/null || true
  xvfb=
done
echo "with-xvfb.sh: Xvfb found no free display from :90 to :140" >&2
exit 1
