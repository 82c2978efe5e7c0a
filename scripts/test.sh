#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless (scripts/check.sh), then the
# suite again under the sanitizers, then the fuzzers (scripts/ci-extra.sh). What CI runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# stage NAME COMMAND...: runs one stage and prints the time it took, whether it passed or not.
stage() {
    local name="$1" start=$SECONDS status=0
    shift
    "$@" || status=$?
    echo "== stage $name: $((SECONDS - start)) s (status $status)"
    return "$status"
}

# The tests that play through a real sound server, Wine's drivers or a browser's output count
# samples and milliseconds: an output starved by a loaded runner drops some. In this run each
# failing test gets one more try; the quick loop (scripts/check.sh) gives none.
retry=(--repeat until-pass:2)

stage deps "$root/scripts/deps.sh" test
# The Windows and page stages check their own packages only when run alone.
export LANTERNFALL_DEPS_CHECKED=test
# The main build is a packager's: build type None with Debian's flags (dpkg-buildflags: -O2, the
# hardening options), the one the Debian package is made from by the install tests. The tests
# and benchmarks are asked for by name: a missing library fails the build here.
packager=(-DCMAKE_BUILD_TYPE=None
    "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
    "-DCMAKE_SHARED_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
stage build "$root/scripts/build.sh" -DLANTERNFALL_TESTS=ON -DLANTERNFALL_BENCH=ON "${packager[@]}"
# A user's Release build (-O3) of everything, the tests included, in a folder of its own: built,
# not run, so that a warning the optimiser brings is seen here before a user meets it.
stage release env LANTERNFALL_BUILD_DIR="$root/build-release" "$root/scripts/build.sh" \
    -DCMAKE_BUILD_TYPE=Release -DLANTERNFALL_TESTS=ON -DLANTERNFALL_BENCH=ON
stage tests "$root/scripts/check.sh" "${retry[@]}"
# The whole show's flash check, as the render tests found it: its worst second and verdict.
grep -h -e '^worst second' -e '^verdict' "${LANTERNFALL_BUILD_DIR:-$root/build}/flash-check.txt" ||
    echo "no flash check report in the build"
# The Windows show and its tests, cross-built with mingw-w64 and run under Wine.
stage windows "$root/scripts/with-xvfb.sh" "$root/scripts/test-windows.sh" "${retry[@]}"
# The page, built with Emscripten, and its tests in headless Chromium.
stage web "$root/scripts/test-web.sh" "${retry[@]}"
# The suite again under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzers.
stage sanitize "$root/scripts/with-xvfb.sh" "$root/scripts/ci-extra.sh" sanitize
stage fuzz "$root/scripts/ci-extra.sh" fuzz
