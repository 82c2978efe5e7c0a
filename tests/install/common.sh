# Shared by the install tests: failure reporting and the reference frame drawn in the source tree.
# Needs LANTERNFALL_SOURCE (project root) and LANTERNFALL_RENDER (the renderer built there).

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# referenceFrame MS FILE: the frame at MS drawn by the build's renderer from the project's root,
# where ./data holds the pictures.
referenceFrame() {
    (cd "$LANTERNFALL_SOURCE" && "$LANTERNFALL_RENDER" --at "$1" --png "$2") || fail "reference frame at $1 ms"
}

# sameFrame REFERENCE FILE WHAT: the two PNG files hold the same bytes.
sameFrame() {
    [ -s "$2" ] || fail "$3: no frame written"
    cmp -s "$1" "$2" || fail "$3: frame differs from the one drawn in the source tree"
}
