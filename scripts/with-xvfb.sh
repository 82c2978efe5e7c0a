#!/usr/bin/env bash
# Runs a command headless: an Xvfb of its own (1024 x 768) on a free display number as DISPLAY,
# and SDL's dummy audio driver. Usage: scripts/with-xvfb.sh COMMAND [ARGS...]
set -euo pipefail
display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
export DISPLAY="$display"
export SDL_AUDIODRIVER=dummy
"$@"
