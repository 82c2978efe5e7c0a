#!/usr/bin/env bash
# Configures and builds the project into build/ (or $LANTERNFALL_BUILD_DIR): everything, or only
# the targets named first with --target NAME (each followed by cmake configure arguments, if any).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LANTERNFALL_BUILD_DIR:-$root/build}"
targets=()
while [ "${1:-}" = --target ]; do
    targets+=(--target "$2")
    shift 2
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTERNFALL_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
