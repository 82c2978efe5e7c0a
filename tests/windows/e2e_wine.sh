#!/usr/bin/env bash
# End-to-end runs of the Windows show under Wine, as a user gets it: the zip unpacked into a
# scratch folder and lanternfall.exe started there, on an Xvfb of its own, driven with real key
# presses and read back from the X server (windows, geometry, the pixels on screen).
# Usage: e2e_wine.sh SCENARIO ZIP [X11_CLOSE]
# The environment gives WINE (the wine64 loader), WINESERVER and WINEPREFIX (made once per test
# run by the prefix test); each scenario starts and ends Wine's server for its own display.
set -euo pipefail

scenario="$1"
zip="$2"
closer="${3:-}"
work="$(mktemp -d)"
xvfb_pid=""
show_pid=""
# The test's exit status for a scenario that cannot be shown here (CTest's skip).
skip_status=77

stop_wine() {
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
}

cleanup() {
    if [ -n "$show_pid" ] && kill -0 "$show_pid" 2>/dev/null; then
        kill -KILL "$show_pid" 2>/dev/null || true
    fi
    stop_wine
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/x11_windows.sh"
# Wine's first start in a prefix takes a few seconds.
window_wait_s=30

fail() {
    echo "FAIL ($scenario): $*" >&2
    if [ -f "$work/stdout" ]; then
        echo "--- show's standard output:" >&2
        cat -A "$work/stdout" >&2
    fi
    if [ -s "$work/wine-stderr" ]; then
        echo "--- Wine's messages (last lines):" >&2
        tail -n 20 "$work/wine-stderr" >&2
    fi
    if [ -n "${DISPLAY:-}" ]; then
        echo "--- windows on the server:" >&2
        xwininfo -root -tree 2>/dev/null | grep '"' >&2 || true
    fi
    exit 1
}

# Unpacks the zip and starts the program from its folder, as a double-click does (Explorer
# starts a program in its own folder). Wine's own messages go to a file of their own.
start_show() {
    stop_wine
    (cd "$work" && unzip -q "$zip")
    folder="$(echo "$work"/lanternfall-*-win64)"
    [ -f "$folder/lanternfall.exe" ] || fail "no lanternfall.exe in the zip"
    if [ "${1:-}" = without-track ]; then
        rm "$folder"/data/*.mp3
    fi
    launch_show
    # The program never ends before its start question: a run that is over before any box came
    # is Wine's start failing (seen once in a full run, right after the previous test's Wine
    # server stopped), and gets one more start, said on standard error.
    for _ in $(seq 300); do
        xwininfo -name "Start FullScreen?" >/dev/null 2>&1 && return
        if ! kill -0 "$show_pid" 2>/dev/null; then
            echo "Wine's start of the program ended before its first box; starting it again:" >&2
            tail -n 20 "$work/wine-stderr" >&2
            stop_wine
            launch_show
            return
        fi
        sleep 0.1
    done
}

launch_show() {
    (cd "$folder" && exec "$WINE" ./lanternfall.exe) >"$work/stdout" 2>"$work/wine-stderr" &
    show_pid=$!
}

# The size alone: where a windowed window's client area sits depends on the frame metrics of
# Wine's theme, its size is the program's request.
expect_client_size() {
    local got
    got="$(geometry "$1" | cut -d' ' -f3-)"
    [ "$got" = "$2" ] || fail "window $1 has a client area of \"$got\", expected \"$2\""
}

# The number of pixels of window $1 that are not black, as the X server shows them.
lit_pixels() {
    local x y w h
    read -r x y w h <<<"$(geometry "$1")"
    ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size "${w}x${h}" -i "$DISPLAY+$x,$y" \
        -frames:v 1 \
        -f rawvideo -pix_fmt gray - | tr -d '\000' | wc -c
}

# The start question is a real message box of the program: a top-level window of its own,
# titled with the caption. "n", the No button's mnemonic, answers No: the 800 x 600 window.
answer_no_to_start() {
    open_show n
    expect_client_size "$window" "800 600"
}

case "$scenario" in
fullscreen-accepted)
    # Where Wine differs from Windows: Wine grants the 16-bit request on a 24-bit X screen
    # without changing its depth; whether a Windows display driver offers 800 x 600 at 16 bits
    # is not shown here.
    echo "Wine differs: the 16-bit mode is granted without a change of depth"
    # The window between the two F1 presses is not measured: on an 800 x 600 screen Wine fits
    # its frame into the screen, which leaves a smaller client area than the one asked for.
    run_fullscreen_accepted
    ;;
fullscreen-refused)
    # Escape on a 1024 x 768 screen, which offers no 800 x 600 mode. Where Wine differs from
    # Windows: Windows ignores Escape in a Yes/No box (it has no Cancel button), Wine closes
    # the box with IDCANCEL, which the show takes as "not No", so fullscreen is asked for.
    # Then the fallback question; Yes gives the 800 x 600 window; F1 asks again, No gives
    # "Program Will Now Close." and 0.
    echo "Wine differs: Escape answers a Yes/No box with IDCANCEL (Windows ignores it)"
    start_x 1024x768x24
    start_show
    answer "$(wait_window "Start FullScreen?")" Escape
    answer "$(wait_window "Ludro GL")" Return
    window="$(wait_window "$first_title")"
    expect_client_size "$window" "800 600"
    close_with_f1
    answer "$(wait_window "Ludro GL")" n
    answer "$(wait_window "ERROR")" Return
    expect_exit 0
    ;;
seek-keys)
    # No: the window. M moves the clock forward: the black frame of the first five seconds
    # gives way to the ribbons. N moves it back: black again while N is held (a clock that
    # runs on stays past five seconds). Held M then carries the show past its end, which
    # closes it with 0 well before the track's 98 s have passed since the window came.
    start_x 1024x768x24
    start_show
    answer_no_to_start
    window_came=$SECONDS
    lit=0
    for _ in $(seq 50); do
        hold "$window" m 0.05
        lit="$(lit_pixels "$window")"
        [ "$lit" -gt 0 ] && break
    done
    [ "$lit" -gt 0 ] || fail "M did not move the show past its black opening"
    # Held N seeks back 400 ms at every frame, faster than the clock runs on: black again within
    # a few seconds even on a loaded machine, where frames come slowly.
    take_focus "$window"
    xdotool keydown n
    dark=-1
    for _ in $(seq 20); do
        sleep 0.5
        dark="$(lit_pixels "$window")"
        [ "$dark" -eq 0 ] && break
    done
    xdotool keyup n
    [ "$dark" -eq 0 ] || fail "N held: $dark pixels lit, expected the black opening"
    take_focus "$window"
    xdotool keydown m
    for _ in $(seq 900); do
        kill -0 "$show_pid" 2>/dev/null || break
        [ $((SECONDS - window_came)) -lt 90 ] || break
        sleep 0.1
    done
    xdotool keyup m
    kill -0 "$show_pid" 2>/dev/null && fail "held M did not carry the show to its end"
    expect_exit 0
    ;;
alt-f4)
    # The platform's own close shortcut: WM_SYSCOMMAND SC_CLOSE, WM_CLOSE, the quit, 0.
    start_x 1024x768x24
    start_show
    answer_no_to_start
    press "$window" alt+F4
    expect_exit 0
    # With the track in place, music start says nothing.
    [ ! -s "$work/stdout" ] || fail "standard output is not empty with the track in place"
    ;;
close-request)
    # A close request from the window manager's side (WM_DELETE_WINDOW) ends the run with 0.
    if [ -z "$closer" ] || [ ! -x "$closer" ]; then
        echo "skipped: no X11 close-request helper from the Linux build was given"
        exit "$skip_status"
    fi
    start_x 1024x768x24
    start_show
    answer_no_to_start
    "$closer" "$window" || fail "cannot send the close request"
    expect_exit 0
    ;;
missing-track)
    # No music file: exactly the two lines on standard output (the platform's text mode ends
    # each with CR LF), then the show without music, which Escape ends with 0.
    start_x 1024x768x24
    start_show without-track
    answer_no_to_start
    printf 'Error!\r\nFile Not Found\r\n' >"$work/expected"
    # The lines come at music start, after the window is up and the pictures are loaded.
    for _ in $(seq 100); do
        [ "$(wc -c <"$work/stdout")" -ge "$(wc -c <"$work/expected")" ] && break
        sleep 0.1
    done
    cmp -s "$work/expected" "$work/stdout" || fail "standard output is not the two lines"
    # The silent clock runs in real time: the ribbons come at 5 s.
    lit=0
    for _ in $(seq 150); do
        lit="$(lit_pixels "$window")"
        [ "$lit" -gt 0 ] && break
        sleep 0.1
    done
    [ "$lit" -gt 0 ] || fail "the silent show's clock did not reach the ribbons at 5 s"
    hold "$window" Escape
    expect_exit 0
    ;;
tapped-escape)
    # Escape pressed and released at once, as a tap of a few milliseconds reaches the program:
    # both messages are in the queue before the next frame, whose idle turn still acts on the
    # press. The show ends with 0.
    start_x 1024x768x24
    start_show
    answer_no_to_start
    press "$window" Escape
    expect_exit 0
    ;;
*)
    fail "unknown scenario"
    ;;
esac
echo "ok ($scenario)"
