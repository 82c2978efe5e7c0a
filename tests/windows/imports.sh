#!/usr/bin/env bash
# The Windows program imports only DLLs that every 64-bit Windows has, is a GUI program (no
# console window of its own), and carries no runtime DLL of the compiler (the C++ runtime, libgcc
# and the threads library are linked in).
# Usage: imports.sh OBJDUMP PROGRAM
set -euo pipefail
objdump="$1"
program="$2"
# The system's own: window services, GDI, OpenGL and GLU, the C runtime, and the audio, COM and
# imaging DLLs that the sound and picture layers may use.
allowed="kernel32.dll user32.dll gdi32.dll opengl32.dll glu32.dll msvcrt.dll winmm.dll
ole32.dll oleaut32.dll windowscodecs.dll msacm32.dll msdmo.dll mfplat.dll mfreadwrite.dll
avrt.dll"

headers="$("$objdump" -p "$program")"
imports="$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers")"
[ -n "$imports" ] || { echo "FAIL: no imports read from $program" >&2; exit 1; }
status=0
for dll in $imports; do
    if ! grep -qwF "$dll" <<<"$allowed"; then
        echo "FAIL: $program imports $dll" >&2
        status=1
    fi
done
if ! grep -Eq '^Subsystem[[:space:]]+0*2[[:space:]]' <<<"$headers"; then
    echo "FAIL: $program is not a Windows GUI program" >&2
    status=1
fi
echo "imports:" $imports
exit "$status"
