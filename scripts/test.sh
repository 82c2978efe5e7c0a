#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: an Xvfb of its own on a free
# display number, SDL's dummy audio driver.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LANTERNFALL_BUILD_DIR:-$root/build}"

# stage NAME COMMAND...: runs one stage and prints the time it took, whether it passed or not.
stage() {
    local name="$1" start=$SECONDS status=0
    shift
    "$@" || status=$?
    echo "== stage $name: $((SECONDS - start)) s (status $status)"
    return "$status"
}

stage deps "$root/scripts/deps.sh" test
stage build "$root/scripts/build.sh"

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
stage tests bash -c "cd '$build' && ctest --output-on-failure -j2 --timeout 600"
# The Windows show and its tests, cross-built with mingw-w64 and run under Wine.
stage windows env LANTERNFALL_BUILD_DIR="$build" "$root/scripts/test-windows.sh"
# The suite again under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzers.
stage sanitize "$root/scripts/ci-extra.sh" sanitize
stage fuzz "$root/scripts/ci-extra.sh" fuzz
