# Window helpers for the end-to-end scripts that drive the show on an X server, sourced by them.
# The sourcing script defines fail MESSAGE (ends the run) and focus_box ID (gives a box the
# keyboard focus; status 0 when it could).

# The title of window $1, empty once it is gone. Each SDL box is drawn by a process of its own
# whose window can get the id of the box before it, so a box is told by its id and title.
window_title() {
    xwininfo -id "$1" 2>/dev/null | sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p'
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
        [ "$(window_title "$1")" = "$title" ] || return 0
        focus_box "$1" && xdotool key "$2"
        # Long enough that a loaded machine closes the box before a second press, which could
        # reach the box that follows it.
        for _ in $(seq 60); do
            [ "$(window_title "$1")" = "$title" ] || return 0
            sleep 0.1
        done
    done
    fail "box $1 did not take $2"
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
