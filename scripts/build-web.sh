#!/usr/bin/env bash
# Builds the show's page with Emscripten into build-web/ (or $LANTERNFALL_WEB_BUILD_DIR): site/
# holds index.html, lanternfall.js, lanternfall.wasm and data/, ready for any static host, and
# test-pages/ the pages of the browser tests. Extra arguments go to CMake's configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LANTERNFALL_WEB_BUILD_DIR:-$root/build-web}"
. "$root/scripts/jobs.sh"

"$root/scripts/deps.sh" web
# Emscripten's JavaScript tools load their Node modules (acorn) from Debian's module directory.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLANTERNFALL_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j"$jobs"
ls -l "$build/site"
