#!/usr/bin/env bash
# Checks that every C++ source of the project is formatted as its .clang-format says; names
# each file and line that is not. Usage: check_format.sh CLANG_FORMAT SOURCE_DIR
set -euo pipefail
format="$1"
root="$2"
cd "$root"
mapfile -t files < <(find bench fuzz media platform render shell show tests tools -type f \
    \( -name '*.cpp' -o -name '*.h' \) | sort)
if [ "${#files[@]}" -eq 0 ]; then
    echo "no sources found below $root" >&2
    exit 1
fi
"$format" --style=file --dry-run -Werror "${files[@]}"
echo "${#files[@]} sources formatted as .clang-format says"
