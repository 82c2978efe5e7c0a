#!/usr/bin/env bash
# Cross-builds the Windows show and its tests (build-win/, or $LANTERNFALL_WIN_BUILD_DIR) and
# runs them under Wine: the unit tests as Windows programs on the X display of the caller (an
# Xvfb of its own when there is none), the show's end-to-end runs each on an Xvfb of their own.
# The close-request run uses the Linux build's X11 helper ($LANTERNFALL_BUILD_DIR, build/).
# Arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
win_build="${LANTERNFALL_WIN_BUILD_DIR:-$root/build-win}"
linux_build="${LANTERNFALL_BUILD_DIR:-$root/build}"
# The unit tests need an X display: the caller's, or one of this run's own (as scripts/test.sh
# runs this stage).
if [ -z "${DISPLAY:-}" ]; then
    exec "$root/scripts/with-xvfb.sh" bash "$0" "$@"
fi
. "$root/scripts/jobs.sh"

start=$SECONDS
"$root/scripts/build-windows.sh" -DLANTERNFALL_TESTS=ON \
    -DLF_X11_CLOSE="$linux_build/tests/shell/lf_x11_close"
cmake --build "$win_build" -j"$jobs"
echo "-- Windows cross build: $((SECONDS - start)) s"

start=$SECONDS
(cd "$win_build" && ctest --output-on-failure -j"$jobs" --timeout 600 "$@")
echo "-- Windows tests under Wine: $((SECONDS - start)) s"
