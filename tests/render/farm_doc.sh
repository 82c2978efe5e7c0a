#!/usr/bin/env bash
# The render farm's commands as docs/renderer.md gives them, for the tests that run them: each
# is the fenced block after a line "<!-- farm: NAME -->". Sourced; needs $root, the project's.

# farmDocBlock NAME: prints the block NAME, failing when the page has none or an empty one.
farmDocBlock() {
    local text
    text="$(awk -v marker="<!-- farm: $1 -->" '
        $0 == marker { found = 1; next }
        found == 1 && /^```/ { found = 2; next }
        found == 2 && /^```/ { exit }
        found == 2 { print }
        found == 1 { exit }' "$root/docs/renderer.md")"
    [ -n "$text" ] || { echo "FAIL: docs/renderer.md has no block '$1'" >&2; return 1; }
    printf '%s\n' "$text"
}

# farmDocShowsFile PATH: whether the page's block PATH is the project's file PATH, unchanged.
farmDocShowsFile() {
    local block
    block="$(farmDocBlock "$1")" || return 1
    diff -u "$root/$1" - <<<"$block" >&2 ||
        { echo "FAIL: docs/renderer.md shows $1 otherwise than it is" >&2; return 1; }
}
