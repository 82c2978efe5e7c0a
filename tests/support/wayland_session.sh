# Helpers of the Wayland desktop scenarios (tests/desktop/wayland.sh): a compositor's session
# run by a user of its own, the show launched in it, its views read from the compositor, keys
# through the compositor's virtual keyboard, and the output's pictures against the renderer's
# frames. Sourced after scenario.sh; the sourcing script sets root (the project), test_user,
# show, x11 (lf_desktop_x11), render, output_size and the picture settings.

# The show's titles and captions (firstTitle, startCaption, ...), as the code writes them.
# shellcheck source=scripts/names.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/names.sh"
first_title="$firstTitle"
toggled_title="$toggledTitle"
sway_pid=""

# The session's folder and the show's copy: what the user reads and writes, a copy of the show
# and its data (the clone may lie where it cannot go), its runtime directory, a home and the
# screenshots; the user made when missing. $1 is sway's xwayland setting (enable, disable).
prepare_session() {
    [ "$(id -u)" = 0 ] || fail "must run as root: the scenario makes a user of its own for sway"
    local tool
    for tool in sway Xwayland grim wtype swaymsg jq setpriv; do
        command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
    done
    if ! id -u "$test_user" >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
            "$test_user" || fail "cannot make the user $test_user"
    fi
    show_output="$work/show/stderr"
    on_failure report_compositor_log
    at_end end_session
    chmod 755 "$work"
    mkdir -p "$work/show" "$work/runtime" "$work/home" "$work/shots"
    cp "$show" "$work/show/lanternfall"
    cp -r "$root/data" "$work/show/data"
    chown -R "$test_user:" "$work/show" "$work/runtime" "$work/home" "$work/shots"
    chmod 700 "$work/runtime"
    cat >"$work/sway.conf" <<EOF
output HEADLESS-1 mode $output_size position 0 0
xwayland $1
# Windows float, as on a stacking desktop: the windowed show keeps its 800 x 600 client area.
for_window [title="^($(printf '%s|%s' "$firstTitle" "$toggledTitle" | sed 's/[].[*^$()+?{}\\]/\\&/g'))$"] floating enable
EOF
    # The sanitizers' settings of a sanitized build reach the show through the launcher (the
    # session starts from an empty environment), with a copy of the leak suppressions the user
    # can read.
    local sanitizer_env="" lsan_options="${LSAN_OPTIONS:-}" setting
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
}

report_compositor_log() {
    if [ -f "$work/sway.log" ]; then
        echo "--- sway's log:"
        grep -v -e drmGetDevices2 -e wlr_drm_lease "$work/sway.log" | tail -20
    fi
}

# The session's end: the show's processes, the compositor, then Xwayland and anything else the
# session left.
end_session() {
    local pid
    for pid in $(session_show_processes); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    stop_process "$sway_pid"
    for pid in $(session_processes); do
        kill -KILL "$pid" 2>/dev/null || true
    done
}

# Launches the show as the session's launcher does.
launch_in_session() {
    ulimit -c 0
    as_user swaymsg exec "$work/launch.sh" >/dev/null || fail "sway did not launch the show"
}

# The user's processes of this scenario's session (another scenario may run beside it as the
# same user): those started with its runtime directory.
session_processes() {
    local pid
    for pid in $(pgrep -u "$test_user" 2>/dev/null || true); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null |
            grep -qxF "XDG_RUNTIME_DIR=$work/runtime" && echo "$pid"
    done
    return 0
}

# The living processes of this scenario's copy of the show (its guardian and boxes too).
session_show_processes() {
    local pid
    for pid in $(pgrep -u "$test_user" -x 'lanternfall|lf-mode-guard' 2>/dev/null || true); do
        [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$work/show" ] && echo "$pid"
    done
    return 0
}

# Runs a command as the user, in the session once it runs.
as_user() {
    local sock
    sock="$(ls "$work/runtime"/sway-ipc.*.sock 2>/dev/null | head -n1)"
    setpriv --reuid="$test_user" --regid="$test_user" --init-groups env -i PATH=/usr/bin:/bin \
        HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=wayland-1 \
        SWAYSOCK="$sock" "$@"
}

start_sway() {
    # The sound goes nowhere: the session has no sound server, and SDL's dummy output keeps
    # the clock. Xwayland starts with the first X client.
    setpriv --reuid="$test_user" --regid="$test_user" --init-groups env -i PATH=/usr/bin:/bin \
        HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" WLR_BACKENDS=headless \
        WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 \
        SDL_AUDIODRIVER=dummy sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
    sway_pid=$!
    for _ in $(seq 100); do
        as_user swaymsg -t get_version >/dev/null 2>&1 && break
        kill -0 "$sway_pid" 2>/dev/null || fail "sway did not start"
        sleep 0.1
    done
    as_user swaymsg -t get_version >/dev/null 2>&1 || fail "sway does not answer"
    [ "$(output_mode)" = "$output_size" ] || fail "the output is $(output_mode)"
}

output_mode() {
    as_user swaymsg -t get_outputs | jq -r '.[0].current_mode | "\(.width)x\(.height)"'
}

show_ended() {
    [ -s "$work/show/status" ]
}

# "X Y WIDTH HEIGHT FULLSCREEN" of the view titled exactly $1 (its content on the output), or
# nothing.
view_of() {
    as_user swaymsg -t get_tree | jq -r --arg title "$1" '.. | objects |
        select(.name? == $title and (.pid? // 0) > 0) |
        "\(.rect.x + .window_rect.x) \(.rect.y + .window_rect.y) \(.window_rect.width) \(.window_rect.height) \(.fullscreen_mode)"' |
        head -n1
}

# Waits up to 20 s for a view titled $1 whose state ("X Y WIDTH HEIGHT FULLSCREEN") matches
# the pattern $2; prints it.
wait_view() {
    local view=""
    for _ in $(seq 200); do
        view="$(view_of "$1")"
        # shellcheck disable=SC2053
        if [ -n "$view" ] && [[ "$view" == $2 ]]; then
            echo "$view"
            return
        fi
        show_ended && fail "the show ended (status $(cat "$work/show/status")) before \"$1\" came"
        sleep 0.1
    done
    fail "no view \"$1\" as \"$2\" (last: \"$view\")"
}

wait_view_gone() {
    for _ in $(seq 100); do
        [ -z "$(view_of "$1")" ] && return
        sleep 0.1
    done
    fail "\"$1\" is still there"
}

# Presses the key $1 (wtype's name) through a virtual keyboard, held key_hold_ms.
press() {
    as_user wtype -s "$keyboard_settle_ms" -P "$1" -s "$key_hold_ms" -p "$1" ||
        fail "wtype could not press $1"
}

# Answers the box titled $1 with the key $2, pressing again while it stays up: a box that is on
# screen but not yet reading its input drops a key on a loaded machine.
answer() {
    wait_view "$1" "*" >/dev/null
    for _ in 1 2 3 4 5; do
        press "$2"
        for _ in $(seq 40); do
            [ -z "$(view_of "$1")" ] && return
            sleep 0.1
        done
    done
    fail "the box \"$1\" did not take $2"
}

# Reads the output and cuts the show's picture out of it, to be compared once the run is over
# (the comparison is slow, and the show's clock, SDL's dummy output, drifts from the wall
# clock the longer the run lasts): $1 names the picture, $2 is "fullscreen" or the view
# "X Y WIDTH HEIGHT". The show's clock starts with its first window, which the scenario sees
# (started_ms) a few polls of the compositor's tree later.
pictures=()
take_picture() {
    local name="$1" place="$2" shot="$work/shots/$1.png" picture="$work/$1-picture.png"
    local latest earliest
    earliest=$(($(now_ms) - started_ms))
    as_user grim "$shot" || fail "grim could not read the output"
    latest=$(($(now_ms) - started_ms))
    if [ "$place" = fullscreen ]; then
        local left top width height bars
        read -r left top width height bars < <("$x11" picture "$shot" "$picture_width" \
            "$picture_height" "$picture") || fail "cannot read $shot"
        [ "$bars" = 0 ] || fail "$name: the bars beside the picture are not black (up to $bars)"
        place="fullscreen, the picture at $left,$top ${width}x$height, black beside it"
    else
        local x y w h
        read -r x y w h _ <<<"$place"
        [ "$w $h" = "$picture_width $picture_height" ] ||
            fail "$name: the window's client area is ${w}x$h"
        "$x11" crop "$shot" "$x" "$y" "$w" "$h" "$picture" || fail "cannot crop $shot"
        place="the window at $x,$y ${w}x$h"
    fi
    pictures+=("$name $earliest $latest $place")
}

# Each picture taken against the renderer's frames of the show times it can show.
expect_pictures() {
    "$render" --at 0 --png "$work/black.png" >/dev/null 2>&1 ||
        fail "the renderer could not draw the black frame"
    local entry name earliest latest place
    for entry in "${pictures[@]}"; do
        read -r name earliest latest place <<<"$entry"
        local picture="$work/$name-picture.png"
        # SDL's dummy output, which keeps the show's clock here, falls behind the wall clock by
        # up to a few percent on a loaded machine.
        local from=$((earliest - frames_before_ms - earliest * clock_lag_percent / 100))
        local to=$((latest + frames_after_ms))
        [ "$from" -ge 0 ] || from=0
        "$render" --from "$from" --to "$to" --fps "$frames_fps" --png-dir "$work/frames-$name" \
            >/dev/null 2>&1 || fail "the renderer could not draw the frames"
        local index distance black shown_ms
        read -r index distance < <("$x11" nearest "$picture" "$work/frames-$name")
        black="$("$x11" diff "$picture" "$work/black.png")"
        shown_ms=$((from + index * 1000 / frames_fps))
        note "$name: $place; nearest frame ${shown_ms} ms (difference $distance, from black" \
            "$black), read ${earliest} to ${latest} ms after the window was seen"
        awk -v b="$black" -v least="$least_content" 'BEGIN { exit !(b >= least) }' ||
            fail "$name: the picture is all but black ($black)"
        awk -v d="$distance" -v b="$black" -v r="$match_ratio" 'BEGIN { exit !(d <= r * b) }' ||
            fail "$name: not the renderer's frame of its time ($distance, black $black)"
    done
}

wait_status() {
    for _ in $(seq 200); do
        show_ended && break
        sleep 0.1
    done
    show_ended || fail "the show did not end"
    status="$(cat "$work/show/status")"
}

expect_no_show_left() {
    local left=""
    for _ in $(seq 30); do
        left="$(session_show_processes)"
        [ -z "$left" ] && return
        sleep 0.1
    done
    fail "processes of the show are left: $left"
}

# The show's ending by Escape: status 0, the output's mode as before, nothing left.
escape_ends() {
    press Escape
    wait_status
    [ "$status" = 0 ] || fail "exit status $status after Escape"
    [ "$(output_mode)" = "$output_size" ] || fail "the output is $(output_mode) after the run"
    expect_no_show_left
    if grep -qF "$startCaption: " "$work/show/stderr"; then
        fail "the question went to standard error"
    fi
    local found=0
    sanitizer_reported "$work/show/stderr" || found=$?
    [ "$found" = 1 ] || fail "a sanitizer reported, or its report markers cannot be read"
}
