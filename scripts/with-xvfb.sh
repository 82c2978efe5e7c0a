#!/usr/bin/env bash
# Runs a command headless: an Xvfb of its own (1024 x 768, scripts/xvfb.sh) as DISPLAY, and SDL's
# dummy audio driver. Usage: scripts/with-xvfb.sh COMMAND [ARGS...]
set -euo pipefail
# shellcheck source=scripts/xvfb.sh
source "$(dirname "$0")/xvfb.sh"
startXvfb 1024x768x24 || { echo "with-xvfb.sh: Xvfb did not start" >&2; exit 1; }
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
export SDL_AUDIODRIVER=dummy
"$@"
