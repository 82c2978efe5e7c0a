#!/usr/bin/env bash
# The quick loop: builds what changed in build/ (or $LANTERNFALL_BUILD_DIR) and runs the test suite
# once, headless, without the sanitizer and fuzzing stages and the browser tests. Arguments go to
# ctest: `-L show` runs one area of the suite, `-R NAME` the tests whose names match.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LANTERNFALL_BUILD_DIR:-$root/build}"
. "$root/scripts/jobs.sh"
"$root/scripts/build.sh"
cd "$build"
# The browser tests need the page built first: scripts/test-web.sh runs them.
exec "$root/scripts/with-xvfb.sh" ctest --output-on-failure -j"$jobs" --timeout 600 -LE web "$@"
