#!/usr/bin/env bash
# End-to-end runs of the show binary on a real X server (an Xvfb of its own): the questions
# answered with real key presses, the windows read back from the server, and each way out.
# Usage: e2e.sh SCENARIO LANTERNFALL X11_CLOSE; run from the project's root.
set -euo pipefail

scenario="$1"
show="$2"
closer="$3"
work="$(mktemp -d)"
xvfb_pid=""
show_pid=""
first_title="..."
toggled_title="Ludro's First Polygon Tutorial"

cleanup() {
    if [ -n "$show_pid" ] && kill -0 "$show_pid" 2>/dev/null; then
        kill -KILL "$show_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/x11_windows.sh"

fail() {
    echo "FAIL ($scenario): $*" >&2
    if [ -f "$work/stderr" ]; then
        echo "--- show's standard error:" >&2
        cat "$work/stderr" >&2
    fi
    exit 1
}

# Starts an Xvfb with a WIDTHxHEIGHTx24 screen on a display number it finds free itself.
start_x() {
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        if [ -s "$work/display" ]; then
            export DISPLAY=":$(head -n1 "$work/display")"
            return
        fi
        sleep 0.1
    done
    fail "Xvfb did not start"
}

start_show() {
    SDL_AUDIODRIVER=dummy "$show" >"$work/stdout" 2>"$work/stderr" &
    show_pid=$!
}

# The id of the window titled exactly $1, waiting up to 15 s for it to be on screen (a window
# exists with its title before it is mapped, and cannot take the focus until then).
wait_window() {
    local id
    for _ in $(seq 150); do
        id="$(xwininfo -name "$1" 2>/dev/null |
            awk '/Window id:/ {id=$4} /Map State: IsViewable/ {print id}')" || true
        if [ -n "$id" ]; then
            echo "$id"
            return
        fi
        kill -0 "$show_pid" 2>/dev/null || fail "the show ended before \"$1\" appeared"
        sleep 0.1
    done
    fail "no window \"$1\""
}

# Gives window $1 the keyboard focus and presses the key $2 there.
# Gives box $1 the keyboard focus, for answer.
focus_box() {
    timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null
}

press() {
    timeout 10 xdotool windowfocus --sync "$1" || fail "cannot focus $1"
    xdotool key "$2"
}

# Holds the key $2 in window $1 long enough for the show to see it in an idle turn (a key
# released before the queue is drained is never held at a frame), and shorter than the
# server's auto-repeat delay.
hold() {
    timeout 10 xdotool windowfocus --sync "$1" || fail "cannot focus $1"
    xdotool keydown "$2"
    sleep 0.4
    xdotool keyup "$2"
}

# Without a window manager a fullscreen window and a window at (0, 0) look alike on an
# 800 x 600 screen; what tells an accepted mode is that the fallback question never came.
expect_accepted() {
    if xwininfo -name "Ludro GL" >/dev/null 2>&1; then
        fail "the fallback question came up on an 800 x 600 screen"
    fi
}

# Waits for the window with id $1 to be gone from the server.
wait_gone() {
    for _ in $(seq 100); do
        xwininfo -id "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "window $1 is still there"
}

# Waits up to 15 s for the show to end and checks its exit status and that no show window is
# left on the server.
expect_exit() {
    local status=0
    for _ in $(seq 150); do
        kill -0 "$show_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$show_pid" 2>/dev/null; then fail "the show did not end"; fi
    wait "$show_pid" || status=$?
    show_pid=""
    [ "$status" = "$1" ] || fail "exit status $status, expected $1"
    if [ -n "${DISPLAY:-}" ]; then
        if xwininfo -root -tree | grep -F -e "\"$first_title\"" -e "\"$toggled_title\"" >&2; then
            fail "a show window was left behind"
        fi
    fi
}

# Answers the start question with Escape (No): the 800 x 600 window titled "..." (not the
# 1024 x 768 screen).
open_windowed() {
    answer "$(wait_window "Start FullScreen?")" Escape
    window="$(wait_window "$first_title")"
    expect_geometry "$window" "0 0 800 600"
}

case "$scenario" in
fullscreen-accepted)
    # Yes on an 800 x 600 screen: fullscreen at (0, 0); F1 to windowed and back; Escape.
    start_x 800x600x24
    start_show
    answer "$(wait_window "Start FullScreen?")" Return
    window="$(wait_window "$first_title")"
    expect_geometry "$window" "0 0 800 600"
    expect_accepted
    hold "$window" F1
    wait_gone "$window"
    window="$(wait_window "$toggled_title")"
    expect_geometry "$window" "0 0 800 600"
    hold "$window" F1
    wait_gone "$window"
    window="$(wait_window "$toggled_title")"
    expect_geometry "$window" "0 0 800 600"
    expect_accepted
    hold "$window" Escape
    expect_exit 0
    ;;
fullscreen-refused)
    # Yes on a 1024 x 768 screen: the fallback question, Yes gives the window; F1 asks again,
    # No closes the program with status 0.
    start_x 1024x768x24
    start_show
    answer "$(wait_window "Start FullScreen?")" Return
    answer "$(wait_window "Ludro GL")" Return
    window="$(wait_window "$first_title")"
    expect_geometry "$window" "0 0 800 600"
    hold "$window" F1
    wait_gone "$window"
    answer "$(wait_window "Ludro GL")" Escape
    answer "$(wait_window "ERROR")" Return
    expect_exit 0
    if grep -qF -e "Ludro GL: " -e "ERROR: " "$work/stderr"; then
        fail "boxes were written to standard error although a display was there"
    fi
    ;;
close-request)
    # No: the window; a close request from the window manager's side ends the run with 0.
    start_x 1024x768x24
    start_show
    open_windowed
    "$closer" "$window" || fail "cannot send the close request"
    expect_exit 0
    ;;
alt-f4)
    start_x 1024x768x24
    start_show
    open_windowed
    press "$window" alt+F4
    expect_exit 0
    ;;
sigterm)
    start_x 1024x768x24
    start_show
    open_windowed
    kill -TERM "$show_pid"
    expect_exit 0
    ;;
no-display)
    # No X server at all: the questions and the failure on standard error, status 0.
    unset DISPLAY WAYLAND_DISPLAY
    start_show
    expect_exit 0
    grep -qxF "Start FullScreen?: Would You Like To Run In Fullscreen Mode?" "$work/stderr" ||
        fail "no start question on standard error"
    grep -qxF "ERROR: Window Creation Error." "$work/stderr" ||
        fail "no window creation error on standard error"
    ;;
*)
    fail "unknown scenario"
    ;;
esac
echo "ok ($scenario)"
