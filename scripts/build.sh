#!/usr/bin/env bash
# Configures and builds the project into build/ (or $LANTERNFALL_BUILD_DIR): everything, or only
# the targets named first with --target NAME (each followed by cmake configure arguments, if any).
# A new build folder is RelWithDebInfo unless the arguments name a build type; an existing one
# keeps the type and flags it was configured with.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/jobs.sh"
build="${LANTERNFALL_BUILD_DIR:-$root/build}"
targets=()
while [ "${1:-}" = --target ]; do
    targets+=(--target "$2")
    shift 2
done
first=()
[ -f "$build/CMakeCache.txt" ] || first=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
cmake -S "$root" -B "$build" "${first[@]}" -DLANTERNFALL_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j"$build_jobs" "${targets[@]}"
