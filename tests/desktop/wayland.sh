#!/usr/bin/env bash
# Wayland desktop scenarios of the real show: a headless sway with Xwayland, run by a user of its
# own (sway refuses root), which launches the show as a desktop's launcher does, with the
# session's environment (WAYLAND_DISPLAY and DISPLAY both set). Keys come through the
# compositor's virtual-keyboard protocol (wtype), the output is read with grim, and each
# picture is compared with the renderer's frames around the show time it was taken at.
# Usage: wayland.sh SCENARIO LANTERNFALL DESKTOP_X11 LANTERNFALL_RENDER; from the project's root,
# as root (the scenario makes or reuses its user and gives it copies of what it needs).
#   yes              the question, Yes: fullscreen, F1 to the window, F1 back, other keys, Escape
#   no               the question, No: the window, Escape
#   compositor-gone  Yes, then the compositor ends under the fullscreen show
#   no-xwayland      a session without Xwayland (nor a dialog program): the question cannot be
#                    shown, and the run ends without a window rather than answer it unasked
set -euo pipefail

scenario="$1"
show="$(readlink -f "$2")"
x11="$(readlink -f "$3")"
render="$(readlink -f "$4")"
root="$(pwd)"
test_user="lanternfall-desktop"

output_size="1920x1080"
picture_width=800
picture_height=600
# shellcheck source=tests/support/scenario.sh
source "$(dirname "$0")/../support/scenario.sh"
# shellcheck source=tests/support/wayland_session.sh
source "$(dirname "$0")/../support/wayland_session.sh"
begin_scenario "wayland-$scenario"
# A key is held this long: pressed and released within one frame, the show never sees it held.
key_hold_ms=150
# Before the first key of each wtype run: its new virtual keyboard reaches Xwayland first.
keyboard_settle_ms=300
# Renderer frames around a picture's show time: this far before its earliest and after its
# latest possible time (the show's clock starts as its window comes, which the scenario sees
# up to a few polls of the compositor's tree later on a loaded machine), this many a second.
frames_before_ms=1000
frames_after_ms=2000
clock_lag_percent=5
frames_fps=20
# A picture matches its nearest frame when it is this much closer to it than to black (mean
# absolute difference per channel, 0-255), and it has at least this much to tell it from black
# (from 6 s to 30 s the show's frames differ from black by 1.24 or more).
match_ratio="0.25"
least_content="1.0"

prepare_session "$([ "$scenario" = no-xwayland ] && echo disable || echo enable)"
start_sway
launch_in_session
case "$scenario" in
yes)
    answer "$startCaption" Return
    wait_view "$first_title" "*" >/dev/null
    started_ms="$(now_ms)"
    wait_view "$first_title" "0 0 1920 1080 1" >/dev/null
    [ "$(output_mode)" = "$output_size" ] || fail "fullscreen changed the output to $(output_mode)"
    # The first picture comes at 5 s; from 8 s to 12 s it is bright.
    sleep 9
    take_picture fullscreen fullscreen
    press F1
    view="$(wait_view "$toggled_title" "* * 800 600 0")"
    sleep 1
    take_picture window "$view"
    press F1
    wait_view "$toggled_title" "0 0 1920 1080 1" >/dev/null
    sleep 1
    take_picture fullscreen-again fullscreen
    # Keys the show has no use for, and the back seek: none may end or break it.
    # (M is left out: held near the show's end, it would end the show.)
    for key in a space Left F2 Return n; do
        press "$key"
    done
    show_ended && fail "the show ended (status $(cat "$work/show/status")) on a key"
    escape_ends
    expect_pictures
    ;;
no)
    answer "$startCaption" Escape
    wait_view "$first_title" "*" >/dev/null
    started_ms="$(now_ms)"
    view="$(wait_view "$first_title" "* * 800 600 0")"
    sleep 9
    take_picture window "$view"
    escape_ends
    expect_pictures
    ;;
compositor-gone)
    answer "$startCaption" Return
    wait_view "$first_title" "0 0 1920 1080 1" >/dev/null
    sleep 2
    kill -TERM "$sway_pid"
    wait "$sway_pid" 2>/dev/null || true
    sway_pid=""
    wait_status
    note "the compositor gone: exit status $status, \"$(tail -n1 "$work/show/stderr")\""
    [ "$status" -lt 128 ] || fail "the show died of signal $((status - 128))"
    expect_no_show_left
    ;;
no-xwayland)
    wait_status
    [ "$status" = 0 ] || fail "exit status $status"
    grep -qxF "$startCaption: Would You Like To Run In Fullscreen Mode?" \
        "$work/show/stderr" || fail "the question is not on standard error"
    grep -qF "the program ends unanswered" "$work/show/stderr" || fail "no word of why it ended"
    if grep -qF "ERROR: " "$work/show/stderr"; then
        fail "the show went on to open a window"
    fi
    note "without Xwayland: $(tail -n1 "$work/show/stderr")"
    expect_no_show_left
    ;;
*)
    fail "unknown scenario"
    ;;
esac
echo "ok (wayland-$scenario)"
