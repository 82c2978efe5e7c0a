#!/usr/bin/env bash
# End-to-end runs of the show binary on a real X server (an Xvfb of its own): the questions
# answered with real key presses, the windows read back from the server, and each way out.
# Usage: e2e.sh SCENARIO LANTERNFALL X11_CLOSE; run from the project's root.
set -euo pipefail

scenario="$1"
show="$2"
closer="$3"
# shellcheck source=tests/support/x11_windows.sh
source "$(dirname "$0")/../support/x11_windows.sh"
begin_scenario "$scenario"

# Answers the start question with Escape (No): the 800 x 600 window titled "..." (not the
# 1024 x 768 screen).
open_windowed() {
    open_show Escape
    expect_geometry "$window" "0 0 800 600"
}

case "$scenario" in
fullscreen-accepted)
    # Without a window manager the window sits at (0, 0) too.
    run_fullscreen_accepted expect_geometry "0 0 800 600"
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
    close_with_f1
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
    # No display at all: the questions and the failure on standard error, status 0, whether or
    # not a dialog program is installed. The session's only dialog program is a stand-in that
    # fails as one does without a display (zenity ends with status 1, which reads as an
    # answer): the show must not take that for the viewer's answer.
    unset DISPLAY WAYLAND_DISPLAY
    mkdir -p "$work/dialogs"
    printf '#!/bin/sh\necho "cannot open display" >&2\nexit 1\n' >"$work/dialogs/zenity"
    chmod 755 "$work/dialogs/zenity"
    PATH="$work/dialogs:$(path_without_dialogs)" start_show
    expect_exit 0
    grep -qxF "Start FullScreen?: Would You Like To Run In Fullscreen Mode?" "$work/stderr" ||
        fail "no start question on standard error"
    grep -qxF "ERROR: Window Creation Error." "$work/stderr" ||
        fail "no window creation error on standard error"
    ;;
question-signals)
    # SIGINT and SIGTERM while the start question is up: the run ends with status 0 at once,
    # its box with it. The show is started as a script starts it in the background, with SIGINT
    # ignored. (The question through a dialog program is the Wayland scenarios'.)
    start_x 1024x768x24
    for signal in INT TERM; do
        start_show
        question="$(wait_window "$startCaption")"
        sleep 0.5
        sent_at="$(now_ms)"
        kill -"$signal" "$show_pid"
        expect_exit 0 5
        ended_ms=$(($(now_ms) - sent_at))
        window_gone "$question" 2 || fail "SIG$signal: the box is still up"
        note "SIG$signal at the question: status 0 within $ended_ms ms, the box gone"
    done
    ;;
tapped-escape)
    # Escape pressed and released at once, as a tap of a few milliseconds reaches the program:
    # both events are in the queue before the next frame, whose idle turn still acts on the
    # press. The show ends with 0.
    start_x 1024x768x24
    start_show
    open_windowed
    press "$window" Escape
    expect_exit 0
    ;;
*)
    fail "unknown scenario"
    ;;
esac
echo "ok ($scenario)"
