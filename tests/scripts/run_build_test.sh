#!/usr/bin/env bash
# The run script's build step: in a scratch build directory it builds the show's program and the
# libraries that program links, nothing else (no test, benchmark, renderer or tool), and a second
# run compiles nothing. Usage: run_build_test.sh PROJECT_ROOT
set -euo pipefail
root="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
build="$scratch/build"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

LANTERNFALL_BUILD_DIR="$build" bash "$root/scripts/run.sh" --build-only >"$scratch/first.log" 2>&1 ||
    { cat "$scratch/first.log" >&2; fail "the run script's build failed"; }

# What the build made: every executable file and static library below the build directory,
# leaving out CMake's own probes.
built="$(cd "$build" && find . -path ./CMakeFiles -prune -o -type f \( -name '*.a' -o -perm -u+x \) \
    -print | sed 's|^\./||' | sort)"

# What the show's program needs: itself and the static libraries on its link line, taken from
# the link command that CMake wrote for it (paths there are relative to the target's folder).
link="$(cd "$build" && find . -path '*/lanternfall.dir/link.txt' | head -1)"
[ -n "$link" ] || fail "no link command for the show's program in $build"
linkdir="$(dirname "$(dirname "$(dirname "$link")")")"
needed="$( (
    echo lanternfall
    for word in $(cat "$build/$link"); do
        case "$word" in
        /*) ;;
        *.a) realpath -m --relative-to="$build" "$build/$linkdir/$word" ;;
        esac
    done
) | sort -u)"

[ -x "$build/lanternfall" ] || fail "the show's program was not built"
if [ "$built" != "$needed" ]; then
    echo "built:" >&2
    echo "$built" >&2
    echo "needed:" >&2
    echo "$needed" >&2
    fail "the run script built more or less than the show's program and what it links"
fi

# A second run finds everything up to date.
LANTERNFALL_BUILD_DIR="$build" bash "$root/scripts/run.sh" --build-only >"$scratch/second.log" 2>&1 ||
    { cat "$scratch/second.log" >&2; fail "the second build failed"; }
if grep -E 'Building (C|CXX) object|Linking' "$scratch/second.log" >&2; then
    fail "the second run compiled again with nothing changed"
fi
echo "built: $(echo "$built" | tr '\n' ' ')"
