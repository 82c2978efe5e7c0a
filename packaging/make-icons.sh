#!/usr/bin/env bash
# Remakes the desktop icons packaging/icons/lanternfall-<size>.png: one frame of the show per
# size, drawn by the offline renderer from the project's root (so ./data holds the pictures).
# Usage: packaging/make-icons.sh [RENDERER]   (default: build/lanternfall-render)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
renderer="$(realpath "${1:-$root/build/lanternfall-render}")"
# The first title card at full alpha, with the show's name, between two ribbons.
icon_time_ms=10000
icon_sizes=(48 64 128 256)

cd "$root"
for size in "${icon_sizes[@]}"; do
    "$renderer" --at "$icon_time_ms" --size "${size}x${size}" \
        --png "packaging/icons/lanternfall-$size.png"
done
