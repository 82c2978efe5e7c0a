#!/usr/bin/env bash
# Installs the package built by package_test.sh with apt, as a user would, draws the frame at
# 10 s with the installed renderer from a directory below /tmp that has no ./data, compares it
# with the source tree's frame, and removes the package again. Needs root (skips, status 77,
# otherwise) and leaves a lanternfall package that was installed before untouched (skips).
# Environment: LANTERNFALL_SOURCE, LANTERNFALL_RENDER, LANTERNFALL_DEB_DIR, LANTERNFALL_PKG_BINDIR, LANTERNFALL_PKG_LIBEXECDIR (where the package puts them).
set -euo pipefail
. "$(dirname "$0")/common.sh"
skip=77

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing a package needs root"
    exit $skip
fi
if dpkg-query -W -f='${Status}' lanternfall 2>/dev/null | grep -q "install ok installed"; then
    echo "skipped: a lanternfall package is installed already; leaving it alone"
    exit $skip
fi
debs=("$LANTERNFALL_DEB_DIR"/lanternfall_*.deb)
[ -f "${debs[0]}" ] || fail "no package in $LANTERNFALL_DEB_DIR"

apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=600)
tmp="$(mktemp -d /tmp/lanternfall-apt.XXXXXX)"
cleanup() {
    "${apt[@]}" remove lanternfall >"$tmp/remove.log" 2>&1 || cat "$tmp/remove.log" >&2
    rm -rf "$tmp"
}
trap cleanup EXIT
"${apt[@]}" install --no-install-recommends "${debs[0]}" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "apt-get install ${debs[0]}"; }

# Both installed programs find every library they link.
for program in "$LANTERNFALL_PKG_BINDIR/lanternfall-render" "$LANTERNFALL_PKG_LIBEXECDIR/lanternfall/lanternfall"; do
    [ -x "$program" ] || fail "$program not installed"
    missing="$(ldd "$program" | grep 'not found' || true)"
    [ -z "$missing" ] || fail "$program: $missing"
done

mkdir "$tmp/cwd"
referenceFrame 10000 "$tmp/reference.png"
(cd "$tmp/cwd" && PATH="$LANTERNFALL_PKG_BINDIR:$PATH" lanternfall-render --at 10000 --png "$tmp/frame.png") ||
    fail "installed lanternfall-render --at 10000"
sameFrame "$tmp/reference.png" "$tmp/frame.png" "packaged renderer at 10000 ms"

trap - EXIT
cleanup
if dpkg-query -W -f='${Status}' lanternfall 2>/dev/null | grep -q "install ok installed"; then
    fail "apt-get remove left the package installed"
fi
[ ! -e "$LANTERNFALL_PKG_BINDIR/lanternfall-render" ] || fail "removal left $LANTERNFALL_PKG_BINDIR/lanternfall-render"
echo "package installed, drew the frame, and was removed"
