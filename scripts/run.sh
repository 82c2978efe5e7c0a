#!/usr/bin/env bash
# Installs what is missing, builds, and starts the show from the project's root.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" run
"$root/scripts/build.sh"
cd "$root"
exec "${LANTERNFALL_BUILD_DIR:-$root/build}/lanternfall"
