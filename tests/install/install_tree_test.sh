#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks, from an unrelated directory, what a
# user gets: the renderer draws the source tree's frames from the installed data, the desktop
# entry is valid and names an installed command and icon, the manual pages format cleanly, the
# AppStream metadata is valid and names the entry, and the show's launcher starts the program in
# the data's parent even after the tree is moved.
# Environment: LANTERNFALL_BUILD, LANTERNFALL_SOURCE, LANTERNFALL_RENDER, and the configured full install directories
# LANTERNFALL_BINDIR, LANTERNFALL_DATADIR, LANTERNFALL_LIBEXECDIR, LANTERNFALL_MANDIR.
set -euo pipefail
. "$(dirname "$0")/common.sh"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
dest="$tmp/dest"
elsewhere="$tmp/elsewhere"
mkdir -p "$elsewhere"

DESTDIR="$dest" cmake --install "$LANTERNFALL_BUILD" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "cmake --install"; }
bindir="$dest$LANTERNFALL_BINDIR"
datadir="$dest$LANTERNFALL_DATADIR"
mandir="$dest$LANTERNFALL_MANDIR"
program="$dest$LANTERNFALL_LIBEXECDIR/lanternfall/lanternfall"

# The five data files, unchanged.
# shellcheck source=scripts/names.sh
source "$LANTERNFALL_SOURCE/scripts/names.sh"
# shellcheck disable=SC2086 # the card names are words
for file in "$trackFile" $cardFiles; do
    cmp -s "$LANTERNFALL_SOURCE/data/$file" "$datadir/lanternfall/data/$file" ||
        fail "data/$file is not installed unchanged in $LANTERNFALL_DATADIR/lanternfall/data"
done

# The installed renderer and data, run from a directory without ./data, draw the source tree's
# frames: the first card at 10 s, with the data found beside the installed program (the tree
# staged under DESTDIR, so only a lookup relative to the program finds it), and a contact sheet
# that holds every card and ribbon phase, with the data named.
referenceFrame 10000 "$tmp/reference.png"
(cd "$elsewhere" && "$bindir/lanternfall-render" --at 10000 --png "$tmp/installed.png") ||
    fail "installed renderer, --at 10000"
sameFrame "$tmp/reference.png" "$tmp/installed.png" "installed renderer at 10000 ms"

sheet=(--every 4000 --columns 5 --size 200x150)
(cd "$LANTERNFALL_SOURCE" && "$LANTERNFALL_RENDER" --contact-sheet "$tmp/reference-sheet.png" "${sheet[@]}") ||
    fail "reference contact sheet"
(cd "$elsewhere" && "$bindir/lanternfall-render" --data "$datadir/lanternfall/data" \
    --contact-sheet "$tmp/installed-sheet.png" "${sheet[@]}") || fail "installed contact sheet"
sameFrame "$tmp/reference-sheet.png" "$tmp/installed-sheet.png" "installed contact sheet"

# The desktop entry: valid, its command installed in bindir, its icon in the hicolor theme at
# sizes that match the pictures.
entry="$datadir/applications/lanternfall.desktop"
[ -f "$entry" ] || fail "no desktop entry in $LANTERNFALL_DATADIR/applications"
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")"
icon_name="$(sed -n 's/^Icon=//p' "$entry")"
[ -x "$bindir/$exec_name" ] || fail "desktop entry runs '$exec_name', not installed in bindir"
icons=("$datadir"/icons/hicolor/*/apps/"$icon_name".png)
[ -f "${icons[0]}" ] || fail "desktop entry's icon '$icon_name' is not in the hicolor theme"
for icon in "${icons[@]}"; do
    size="$(basename "$(dirname "$(dirname "$icon")")")"
    file -b "$icon" | grep -q "^PNG image data, ${size/x/ x }," ||
        fail "$icon is not a ${size} PNG: $(file -b "$icon")"
done

# One manual page for each program, compressed, formatting without warnings.
for page in man6/lanternfall.6.gz man1/lanternfall-render.1.gz; do
    [ -f "$mandir/$page" ] || fail "no manual page $LANTERNFALL_MANDIR/$page"
    warnings="$(gzip -dc "$mandir/$page" | groff -man -ww -z -Tutf8 2>&1)"
    [ -z "$warnings" ] || fail "$page: $warnings"
done

# The AppStream metadata: valid, and naming the installed desktop entry and both commands.
metainfo=("$datadir"/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "no AppStream metadata in $LANTERNFALL_DATADIR/metainfo"
appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli validate ${metainfo[0]}"
grep -qF '<launchable type="desktop-id">lanternfall.desktop</launchable>' "${metainfo[0]}" ||
    fail "the metadata does not launch lanternfall.desktop"
for command in lanternfall lanternfall-render; do
    grep -qF "<binary>$command</binary>" "${metainfo[0]}" || fail "the metadata names no $command"
    [ -x "$bindir/$command" ] || fail "$command is not installed in bindir"
done

# The show's launcher: the installed program is a real executable; then, in the tree moved to a
# path with a space and reached through a symbolic link, the launcher runs the program (here a
# stand-in that reports where it runs) from the data's parent with the arguments it was given.
file -b "$program" | grep -q '^ELF .* executable' || fail "$program is not an executable"
moved="$tmp/moved prefix"
mv "$dest" "$moved"
relocate() { printf '%s' "$moved${1#"$dest"}"; }
cat >"$(relocate "$program")" <<'STANDIN'
#!/bin/sh
pwd -P
printf '%s\n' "$@"
ls data
STANDIN
mkdir -p "$tmp/links"
ln -s "$(relocate "$bindir")/lanternfall" "$tmp/links/lanternfall"
got="$(cd "$elsewhere" && PATH="$tmp/links:$PATH" lanternfall "two words" one)" ||
    fail "launcher in the moved tree"
want="$(cd "$(relocate "$datadir")/lanternfall" && pwd -P)
two words
one
$(ls "$(relocate "$datadir")/lanternfall/data")"
[ "$got" = "$want" ] || fail "launcher ran the program as:
$got
expected:
$want"
echo "installed tree checked under $dest"
