#!/usr/bin/env bash
# The browser tests: builds the page (scripts/build-web.sh), installs the browser driver from
# tests/web's lock file, builds the native programs the tests compare with in build/ (or
# $LANTERNFALL_BUILD_DIR; with the benchmarks, the picture-and-sound matcher), and runs the
# tests labelled `web` there in headless Chromium.
# Arguments go to ctest (`-R NAME`).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LANTERNFALL_BUILD_DIR:-$root/build}"
web_build="${LANTERNFALL_WEB_BUILD_DIR:-$root/build-web}"

"$root/scripts/build-web.sh"
(cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
"$root/scripts/build.sh" --target lanternfall-render --target web_gl_cases_native \
    --target write_fixture_wav -DLF_WEB_BUILD_DIR="$web_build"
# The picture-and-sound matcher, where the benchmarks' programs are built. (grep reads the whole
# list: with -q it would leave at the first match, and the broken pipe would fail the test under
# pipefail, leaving the matcher unbuilt.)
if cmake --build "$build" --target help | grep -w lanternfall-avsync >/dev/null; then
    cmake --build "$build" -j"$(nproc)" --target lanternfall-avsync
fi
cd "$build"
ctest --output-on-failure --timeout 900 --no-tests=error -L web "$@"
