#!/usr/bin/env bash
# Cross-builds the show for 64-bit Windows into build-win/ (or $LANTERNFALL_WIN_BUILD_DIR) with
# mingw-w64 and packs lanternfall-<version>-win64.zip there: lanternfall.exe, data/ and a
# read-me, in one folder. Extra arguments go to CMake's configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LANTERNFALL_WIN_BUILD_DIR:-$root/build-win}"
. "$root/scripts/jobs.sh"

"$root/scripts/deps.sh" windows
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTERNFALL_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j"$jobs" --target lanternfall_zip
ls "$build"/lanternfall-*-win64.zip
