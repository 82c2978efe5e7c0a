#!/usr/bin/env bash
# The one starter of a private X server (Xvfb) for the scripts, the tests and the benchmarks: a
# display number the server picks itself (-displayfd), no TCP, no authorization file, so that
# any local client of the run reaches it and nothing is written below a home or the clone.
#
# Run: xvfb.sh SCREEN [XVFB OPTIONS...] becomes the server itself (exec), so the caller stops it
# by the process id it started; the display number comes as one line on standard output, the
# server's own messages on standard error. SCREEN is WIDTHxHEIGHTxDEPTH.
# Sourced: startXvfb SCREEN [XVFB OPTIONS...] starts it in the background and waits for its
# number; sets xvfb_pid and exports DISPLAY, or returns 1 when it did not start within 10 s.
# The caller stops it (kill "$xvfb_pid").

xvfbScript="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"

startXvfb() {
    local said
    said="$(mktemp "${TMPDIR:-/tmp}/lanternfall-xvfb-XXXXXX")"
    bash "$xvfbScript" "$@" >"$said" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do
        if [ -s "$said" ] && [ "$(wc -l <"$said")" -ge 1 ]; then
            export DISPLAY=":$(head -n1 "$said")"
            rm -f "$said"
            return 0
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$said"
    kill "$xvfb_pid" 2>/dev/null || true
    return 1
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    [ $# -ge 1 ] || {
        echo "usage: xvfb.sh WIDTHxHEIGHTxDEPTH [Xvfb options...]" >&2
        exit 2
    }
    screen="$1"
    shift
    exec Xvfb -displayfd 1 -screen 0 "$screen" -nolisten tcp "$@"
fi
