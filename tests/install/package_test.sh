#!/usr/bin/env bash
# Builds the Debian package with CPack into LANTERNFALL_DEB_DIR and checks its control data: the name,
# the file name lanternfall_<version>_<arch>.deb, run-time dependencies found by dpkg-shlibdeps
# that name every library the programs link, and lintian's verdict.
# Environment: LANTERNFALL_BUILD, LANTERNFALL_DEB_DIR, LANTERNFALL_VERSION.
set -euo pipefail
. "$(dirname "$0")/common.sh"

rm -rf "$LANTERNFALL_DEB_DIR"
mkdir -p "$LANTERNFALL_DEB_DIR"
(cd "$LANTERNFALL_BUILD" && cpack -G DEB -B "$LANTERNFALL_DEB_DIR") >"$LANTERNFALL_DEB_DIR/cpack.log" 2>&1 ||
    { cat "$LANTERNFALL_DEB_DIR/cpack.log" >&2; fail "cpack -G DEB"; }
deb="$LANTERNFALL_DEB_DIR/lanternfall_${LANTERNFALL_VERSION}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack wrote: $(ls "$LANTERNFALL_DEB_DIR")"

[ "$(dpkg-deb -f "$deb" Package)" = lanternfall ] || fail "package name"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# One pattern per library the programs link (SDL2, mpg123, libpng, EGL, OpenGL through GLVND's
# libOpenGL or libGL, GLU, the C library), and libGL, which the show's window opens at run time.
for library in 'libsdl2-2\.0-0' 'libmpg123-0' 'libpng16-16' 'libegl1' 'libopengl0|libgl1' \
    'libglu1-mesa|libglu1' 'libc6' 'libgl1'; do
    grep -Eq "(^|, )($library)( |,|$)" <<<"$depends" || fail "Depends names no $library"
done
# Debian's own checker: no error and no warning (it says what it found either way).
lintian --fail-on error,warning "$deb" || fail "lintian reports on $(basename "$deb")"
echo "built $deb"
