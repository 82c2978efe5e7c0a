#!/usr/bin/env bash
# Packs the Windows show: lanternfall-VERSION-win64.zip with one folder holding lanternfall.exe
# (without its debugging sections), data/ and the read-me with Windows line ends.
# Usage: pack.sh SOURCE_DIR EXE VERSION OUT_DIR STRIP
set -euo pipefail
source_dir="$1" exe="$2" version="$3" out="$4" strip="$5"
name="lanternfall-$version-win64"
work="$out/package"
rm -rf "$work" "$out/$name.zip"
mkdir -p "$work/$name/data"
"$strip" -o "$work/$name/lanternfall.exe" "$exe"
cp "$source_dir"/data/*.mp3 "$source_dir"/data/*.png "$work/$name/data/"
sed "s/@VERSION@/$version/" "$source_dir/packaging/windows/README.txt" >"$work/$name/README.txt"
# -X: no Unix owners or extra attributes; -l: CR LF line ends for the read-me alone.
(cd "$work" && zip -q -X -r "$out/$name.zip" "$name" -x "$name/README.txt" &&
    zip -q -X -l "$out/$name.zip" "$name/README.txt")
rm -rf "$work"
