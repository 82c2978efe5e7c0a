#!/usr/bin/env bash
# Runs the heard clock benchmark once per Linux output, each on a server of its own with a null
# sink (scripts/sound-servers.sh): PipeWire under a session bus of its own, PulseAudio, and SDL's
# disk audio. Run from the project's root.
# Usage: bench/clock/run-heard-clock-bench.sh BENCH [benchmark options...]
set -euo pipefail
bench="$1"
shift
root="$(cd "$(dirname "$0")/../.." && pwd)"

if [ -n "${LANTERNFALL_BENCH_OUTPUT:-}" ]; then
    # shellcheck source=scripts/sound-servers.sh
    source "$root/scripts/sound-servers.sh"
    soundScratch
    case "$LANTERNFALL_BENCH_OUTPUT" in
    pipewire) startPipewire ;;
    pulse) startPulse ;;
    sdl) export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$scratch/disk.raw" ;;
    esac
    "$bench" --benchmark_filter="/$LANTERNFALL_BENCH_OUTPUT/" "$@"
    exit
fi

LANTERNFALL_BENCH_OUTPUT=pipewire dbus-run-session -- bash "$0" "$bench" "$@"
LANTERNFALL_BENCH_OUTPUT=pulse bash "$0" "$bench" "$@"
LANTERNFALL_BENCH_OUTPUT=sdl bash "$0" "$bench" "$@"
