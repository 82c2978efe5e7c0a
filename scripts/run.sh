#!/usr/bin/env bash
# Installs what is missing, builds the show's program alone (a later run rebuilds only what
# changed), and starts the show from the project's root. With --build-only it stops after the build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" run
"$root/scripts/build.sh" --target lanternfall
[ "${1:-}" = --build-only ] && exit 0
cd "$root"
exec "${LANTERNFALL_BUILD_DIR:-$root/build}/lanternfall"
