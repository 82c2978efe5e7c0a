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
work="$(mktemp -d)"
test_user="lanternfall-desktop"
sway_pid=""

output_size="1920x1080"
picture_width=800
picture_height=600
# The show's titles and captions (firstTitle, startCaption, ...), as the code writes them, and
# the check for a sanitizer's report.
# shellcheck source=scripts/names.sh
source "$(dirname "$0")/../../scripts/names.sh"
# shellcheck source=tests/support/sanitizer_report.sh
source "$(dirname "$0")/../support/sanitizer_report.sh"
# shellcheck source=tests/support/wayland_session.sh
source "$(dirname "$0")/../support/wayland_session.sh"
first_title="$firstTitle"
toggled_title="$toggledTitle"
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

fail() {
    echo "FAIL (wayland-$scenario): $*" >&2
    if [ -f "$work/show/stderr" ]; then
        echo "--- show's standard error:" >&2
        tail -20 "$work/show/stderr" >&2
    fi
    if [ -f "$work/sway.log" ]; then
        echo "--- sway's log:" >&2
        grep -v -e drmGetDevices2 -e wlr_drm_lease "$work/sway.log" | tail -20 >&2
    fi
    exit 1
}

note() {
    echo "[wayland-$scenario] $*"
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

cleanup() {
    local pid
    for pid in $(show_processes); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    if [ -n "$sway_pid" ]; then
        kill "$sway_pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$sway_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$sway_pid" 2>/dev/null || true
        wait "$sway_pid" 2>/dev/null || true
    fi
    # Xwayland and anything else the session left.
    for pid in $(session_processes); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    [ -n "${LANTERNFALL_KEEP:-}" ] && cp -r "$work" "$LANTERNFALL_KEEP"
    rm -rf "$work"
}
trap cleanup EXIT

[ "$(id -u)" = 0 ] || fail "must run as root: the scenario makes a user of its own for sway"
for tool in sway Xwayland grim wtype swaymsg jq setpriv; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
done
if ! id -u "$test_user" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
        "$test_user" || fail "cannot make the user $test_user"
fi

# What the user reads and writes: a copy of the show and its data (the clone may lie where it
# cannot go), its runtime directory, a home and the screenshots.
chmod 755 "$work"
mkdir -p "$work/show" "$work/runtime" "$work/home" "$work/shots"
cp "$show" "$work/show/lanternfall"
cp -r "$root/data" "$work/show/data"
chown -R "$test_user:" "$work/show" "$work/runtime" "$work/home" "$work/shots"
chmod 700 "$work/runtime"
cat >"$work/sway.conf" <<EOF
output HEADLESS-1 mode $output_size position 0 0
xwayland $([ "$scenario" = no-xwayland ] && echo disable || echo enable)
# Windows float, as on a stacking desktop: the windowed show keeps its 800 x 600 client area.
for_window [title="^($(printf '%s|%s' "$firstTitle" "$toggledTitle" | sed 's/[].[*^$()+?{}\\]/\\&/g'))$"] floating enable
EOF
# The sanitizers' settings of a sanitized build reach the show through the launcher (the
# session starts from an empty environment), with a copy of the leak suppressions the user can
# read.
sanitizer_env=""
lsan_options="${LSAN_OPTIONS:-}"
if [[ "$lsan_options" =~ suppressions=([^:]+) ]]; then
    cp "${BASH_REMATCH[1]}" "$work/show/lsan.supp"
    chmod 644 "$work/show/lsan.supp"
    lsan_options="${lsan_options/${BASH_REMATCH[1]}/$work/show/lsan.supp}"
fi
for setting in "ASAN_OPTIONS=${ASAN_OPTIONS:-}" "LSAN_OPTIONS=$lsan_options" \
    "UBSAN_OPTIONS=${UBSAN_OPTIONS:-}"; do
    [ -n "${setting#*=}" ] && sanitizer_env+="export ${setting%%=*}='${setting#*=}'"$'\n'
done
# The launcher: the show started from its folder, its pid and exit status kept beside it.
cat >"$work/launch.sh" <<EOF
#!/bin/sh
cd "$work/show"
$sanitizer_env./lanternfall >stdout 2>stderr &
echo \$! >pid
wait \$!
echo \$? >status
EOF
chmod 755 "$work/launch.sh"
chmod 644 "$work/sway.conf"

start_show() {
    ulimit -c 0
    as_user swaymsg exec "$work/launch.sh" >/dev/null || fail "sway did not launch the show"
}

start_sway
start_show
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
    expect_nothing_left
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
    expect_nothing_left
    ;;
*)
    fail "unknown scenario"
    ;;
esac
echo "ok (wayland-$scenario)"
