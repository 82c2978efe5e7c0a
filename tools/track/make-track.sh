#!/usr/bin/env bash
# Makes the music track in data/ again: builds and runs the synthesizer, encodes its WAV with
# lame (VBR, with the encoder-delay tag that gapless decoding needs), and prints the loudness
# and true peak that ffmpeg's ebur128 filter measures.
# Usage: tools/track/make-track.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
# shellcheck source=scripts/names.sh
source "$root/scripts/names.sh"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target lanternfall-track -j2 >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/tools/track/lanternfall-track" "$work/track.wav"
lame --quiet -V 2 -q 0 "$work/track.wav" "$root/data/$trackFile"
if command -v ffmpeg >/dev/null; then
    ffmpeg -hide_banner -nostats -i "$root/data/$trackFile" -af ebur128=peak=true \
        -f null - 2>&1 | grep -E "^\s+(I|Peak):"
fi
