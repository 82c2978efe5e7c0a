#!/usr/bin/env bash
# Cross-builds the show for 64-bit Windows into build-win/ (or $LANTERNFALL_WIN_BUILD_DIR) with
# mingw-w64 and packs lanternfall-<version>-win64.zip there: lanternfall.exe, data/ and a
# read-me, in one folder. Extra arguments go to CMake's configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LANTERNFALL_WIN_BUILD_DIR:-$root/build-win}"
jobs="$(nproc)"
[ "$jobs" -gt 2 ] && jobs=2

"$root/scripts/deps.sh" windows
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$jobs" --target lanternfall

version="$(cat "$build/lanternfall-version.txt")"
name="lanternfall-$version-win64"
stage="$build/package/$name"
rm -rf "$build/package"
mkdir -p "$stage/data"
# The program without its debugging sections; the build tree keeps the full one.
x86_64-w64-mingw32-strip -o "$stage/lanternfall.exe" "$build/lanternfall.exe"
cp "$root"/data/*.mp3 "$root"/data/*.png "$stage/data/"
sed "s/@VERSION@/$version/" "$root/packaging/windows/README.txt" >"$stage/README.txt"
rm -f "$build/$name.zip"
# -l: the read-me gets Windows line ends; -X: no Unix owners or extra attributes.
(cd "$build/package" && zip -q -X -r "$build/$name.zip" "$name" -x "$name/README.txt" &&
    zip -q -X -l "$build/$name.zip" "$name/README.txt")
echo "$build/$name.zip"
