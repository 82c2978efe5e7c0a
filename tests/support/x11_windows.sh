# Window helpers for the end-to-end scripts that drive the show on an X server (the show's own
# runs, the desktop's and Wine's), sourced by them, with the scenarios' common ground
# (scenario.sh). The sourcing script has work (its scratch folder) and show_pid (the show's
# process once started), and may set window_wait_s, and window_manager=1 where a window manager
# places the windows.

# shellcheck source=tests/support/scenario.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scenario.sh"

# The show's titles and captions (firstTitle, startCaption, ...), as the code writes them.
# shellcheck source=scripts/names.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/names.sh"
first_title="$firstTitle"
toggled_title="$toggledTitle"
# Every title a window of the show can have: its windows and its boxes.
show_titles=("$firstTitle" "$toggledTitle" "$startCaption" "$fallbackCaption" "$errorCaption"
    "$shutdownCaption")

# shellcheck source=scripts/xvfb.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/xvfb.sh"

# Starts an Xvfb with a WIDTHxHEIGHTx24 screen on a display number it finds free itself; sets
# xvfb_pid and DISPLAY, and stops it at the scenario's end. Auto-repeat only after 10 s: a
# held key gives one key-down.
start_x() {
    startXvfb "$1" -ardelay 10000 || fail "Xvfb did not start"
    at_end stop_process "$xvfb_pid"
}

# The id of a viewable window titled exactly $1, or nothing.
window_titled() {
    xwininfo -name "$1" 2>/dev/null |
        awk '/Window id:/ {id=$4} /Map State: IsViewable/ {print id}' || true
}

# The id of the window titled exactly $1, waiting up to window_wait_s seconds (15 by default)
# for it to be on screen: a window exists with its title before it is mapped, and cannot take
# the focus until then. Used as a command substitution, whose failure ends a script that runs
# with set -e; its message is said from inside.
wait_window() {
    local id
    for _ in $(seq $((${window_wait_s:-15} * 10))); do
        id="$(window_titled "$1")"
        if [ -n "$id" ]; then
            echo "$id"
            return
        fi
        kill -0 "$show_pid" 2>/dev/null || fail "the show ended before \"$1\" appeared"
        sleep 0.1
    done
    fail "no window \"$1\""
}

# The title of window $1, empty once it is gone. Each SDL box is drawn by a process of its own
# whose window can get the id of the box before it, so a box is told by its id and title.
window_title() {
    xwininfo -id "$1" 2>/dev/null | sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p'
}

# True while window $1 is on screen with the title $2.
box_up() {
    [ "$(window_title "$1")" = "$2" ] &&
        xwininfo -id "$1" 2>/dev/null | grep -qF "Map State: IsViewable"
}

# Gives window $1 the keyboard focus; status 0 when it could. Under a window manager the focus
# is asked of it first, as a viewer's click does.
focus_window() {
    if [ "${window_manager:-0}" = 1 ]; then
        timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1 && return
    fi
    timeout 10 xdotool windowfocus --sync "$1"
}

# Gives window $1 the keyboard focus, or ends the run.
take_focus() {
    focus_window "$1" || fail "cannot focus $1"
}

# Answers the message box with id $1 with the key $2, pressing again while the box is still
# there: a box that is mapped but not yet reading its input drops a key on a loaded machine.
answer() {
    # No id: the wait for the box failed in its own subshell and said why.
    [ -n "$1" ] || fail "no box to answer with $2"
    local title
    title="$(window_title "$1")"
    [ -n "$title" ] || return 0
    for _ in 1 2 3 4 5; do
        box_up "$1" "$title" || return 0
        focus_window "$1" 2>/dev/null && xdotool key "$2"
        # Long enough that a loaded machine closes the box before a second press, which could
        # reach the box that follows it.
        for _ in $(seq 60); do
            box_up "$1" "$title" || return 0
            sleep 0.1
        done
    done
    fail "box $1 did not take $2"
}

# Presses the key $2 in window $1.
press() {
    take_focus "$1"
    xdotool key "$2"
}

# Holds the key $2 in window $1 for $3 seconds (1 by default): long enough for the show to see it
# in an idle turn on a loaded machine (a key released before the queue is drained is never held
# at a frame), and shorter than the server's auto-repeat delay.
hold() {
    take_focus "$1"
    xdotool keydown "$2"
    sleep "${3:-1}"
    xdotool keyup "$2"
}

# Answers the start question with the key $1 and waits for the show's first window; sets window.
open_show() {
    answer "$(wait_window "$startCaption")" "$1"
    window="$(wait_window "$first_title")"
}

# F1 in the show's window $window, until that window goes: F1 is pressed again while it stays,
# since on a loaded machine a key can be lost (released before an idle turn saw it held, or
# sent before the window took the focus).
close_with_f1() {
    for _ in 1 2 3; do
        hold "$window" F1
        window_gone "$window" 10 && return
    done
    fail "window $window is still there after F1"
}

# F1 in the show's window: that window goes and the one of the other mode comes; sets window.
toggle_mode() {
    close_with_f1
    window="$(wait_window "$toggled_title")"
}

# True once the window with id $1 is gone from the screen within $2 s: destroyed, or unmapped
# (Wine can keep the X window of a destroyed window a while). That no window is left at all is
# checked when the show has ended.
window_gone() {
    for _ in $(seq $(($2 * 10))); do
        xwininfo -id "$1" 2>/dev/null | grep -qF "Map State: IsViewable" || return 0
        sleep 0.1
    done
    return 1
}

# Waits up to 10 s for the window with id $1 to be gone from the screen.
wait_gone() {
    window_gone "$1" 10 || fail "window $1 is still there"
}

# "x y width height" of the window with id $1: its client area on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

expect_geometry() {
    local got
    got="$(geometry "$1")"
    [ "$got" = "$2" ] || fail "window $1 is at \"$got\", expected \"$2\""
}

# On an 800 x 600 screen a fullscreen window and a window at (0, 0) can look alike; what tells
# an accepted mode is that the fallback question never came.
expect_accepted() {
    if xwininfo -name "$fallbackCaption" >/dev/null 2>&1; then
        fail "the fallback question came up on an 800 x 600 screen"
    fi
}

# Yes on an 800 x 600 screen: fullscreen at (0, 0) with no fallback question; F1 to a window
# with the second title, which "$1 WINDOW $2..." checks when a command is given, and F1 back to
# fullscreen, again with the second title; Escape ends the run with 0. The sourcing script
# runs start_show (scenario.sh's, or its own).
run_fullscreen_accepted() {
    start_x 800x600x24
    start_show
    open_show Return
    expect_geometry "$window" "0 0 800 600"
    expect_accepted
    toggle_mode
    if [ $# -gt 0 ]; then "$1" "$window" "${@:2}"; fi
    toggle_mode
    expect_geometry "$window" "0 0 800 600"
    expect_accepted
    hold "$window" Escape
    expect_exit 0
}

# The windows on the server, for a failure's report.
report_x_windows() {
    [ -n "${DISPLAY:-}" ] || return 0
    echo "--- windows on the server:"
    xwininfo -root -tree 2>/dev/null | grep '"' || true
}

# The lines of the server's window tree for windows, mapped or not, with a title of the show's.
show_windows_left() {
    local title patterns=()
    for title in "${show_titles[@]}"; do
        patterns+=(-e "\"$title\": ")
    done
    xwininfo -root -tree 2>/dev/null | grep -F "${patterns[@]}"
}

# Waits up to $2 s (20 by default) for the show to end and checks its exit status, $1, and
# that no window of the show is left on the server.
expect_exit() {
    wait_end "${2:-20}"
    [ "$status" = "$1" ] || fail "exit status $status, expected $1"
    if [ -n "${DISPLAY:-}" ] && show_windows_left >&2; then
        fail "a show window was left behind"
    fi
}
