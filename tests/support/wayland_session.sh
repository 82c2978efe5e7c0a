# Helpers of the Wayland desktop scenarios (tests/desktop/wayland.sh): a compositor's session
# (sway, mutter or KWin, headless) run by a user of its own, the show launched by the
# compositor with the session's environment, its windows and boxes read from the compositor (or
# from Xwayland, or from the show's own protocol log where the compositor offers no view of its
# windows), keys through the input path the compositor offers, and the show's pictures against
# the renderer's frames. Sourced after scenario.sh; the sourcing script sets root (the project),
# test_user, show, x11 (lf_desktop_x11), render, output_size and the picture settings.
#
# A session is described before it starts by:
#   compositor    sway, mutter or kwin
#   xwayland      1: the compositor runs Xwayland and the show takes it, as by default; 0: none
#   show_driver   empty (the show chooses: SDL's X driver where Xwayland runs, else its Wayland
#                 driver), or "wayland": SDL's Wayland driver asked for by the viewer
#                 (SDL_VIDEODRIVER=wayland)
#   dialogs       1: the session's PATH has the machine's dialog programs; 0: a PATH without any

# The show's titles and captions (firstTitle, startCaption, ...), as the code writes them.
# shellcheck source=scripts/names.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/names.sh"
first_title="$firstTitle"
toggled_title="$toggledTitle"
support_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
compositor="${compositor:-sway}"
xwayland="${xwayland:-1}"
show_driver="${show_driver:-}"
dialogs="${dialogs:-0}"
# 1 where the show's windows are native Wayland ones.
native_show=0
[ "$show_driver" = wayland ] || [ "$xwayland" = 0 ] && native_show=1
# The compositor's process (for mutter and KWin, the session bus's runner above it).
compositor_pid=""
# The session's Wayland socket, named by the scenario for mutter and KWin.
wayland_socket=wayland-1

# The programs each compositor's session needs here.
session_tools() {
    case "$compositor" in
    sway) echo sway swaymsg grim wtype jq ;;
    mutter) echo mutter dbus-run-session xwininfo xprop /usr/bin/python3 ;;
    kwin) echo kwin_wayland dbus-run-session xwininfo xprop xdotool ;;
    esac
    [ "$xwayland" = 1 ] && echo Xwayland
    [ "$dialogs" = 1 ] && echo zenity
    echo setpriv
}

# The session's folder and the show's copy: what the user reads and writes, a copy of the show
# and its data (the clone may lie where it cannot go), its runtime directory, a home and the
# screenshots; the user made when missing; the launcher and the compositor's configuration.
prepare_session() {
    [ "$(id -u)" = 0 ] || fail "must run as root: the scenario makes a user of its own for the compositor"
    local tool
    for tool in $(session_tools); do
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
    mkdir -p "$work/show" "$work/runtime" "$work/home" "$work/shots" "$work/tools"
    cp "$show" "$work/show/lanternfall"
    cp -r "$root/data" "$work/show/data"
    cp "$x11" "$work/tools/lf_desktop_x11"
    cp "$support_dir/remote_keys.py" "$work/tools/remote_keys.py"
    # Debian's kwin_wayland carries a file capability that some machines refuse to start: a
    # plain copy runs alike.
    [ "$compositor" = kwin ] && cp "$(command -v kwin_wayland)" "$work/tools/kwin_wayland"
    chown -R "$test_user:" "$work/show" "$work/runtime" "$work/home" "$work/shots"
    chmod 700 "$work/runtime"
    chmod -R a+rX "$work/tools"
    # The session's PATH: the machine's, or one without a dialog program.
    session_path=/usr/bin:/bin
    [ "$dialogs" = 1 ] || session_path="$(path_without_dialogs)"
    cat >"$work/sway.conf" <<EOF
output HEADLESS-1 mode $output_size position 0 0
xwayland $([ "$xwayland" = 1 ] && echo enable || echo disable)
# Windows float, as on a stacking desktop: the windowed show keeps its 800 x 600 client area.
for_window [title="^($(printf '%s|%s' "$firstTitle" "$toggledTitle" | sed 's/[].[*^$()+?{}\\]/\\&/g'))$"] floating enable
EOF
    # The sanitizers' settings of a sanitized build reach the show through the launcher (the
    # session starts from an empty environment), with a copy of the leak suppressions the user
    # can read.
    local show_env="" lsan_options="${LSAN_OPTIONS:-}" setting
    if [[ "$lsan_options" =~ suppressions=([^:]+) ]]; then
        cp "${BASH_REMATCH[1]}" "$work/show/lsan.supp"
        chmod 644 "$work/show/lsan.supp"
        lsan_options="${lsan_options/${BASH_REMATCH[1]}/$work/show/lsan.supp}"
    fi
    for setting in "ASAN_OPTIONS=${ASAN_OPTIONS:-}" "LSAN_OPTIONS=$lsan_options" \
        "UBSAN_OPTIONS=${UBSAN_OPTIONS:-}"; do
        [ -n "${setting#*=}" ] && show_env+="export ${setting%%=*}='${setting#*=}'"$'\n'
    done
    [ "$show_driver" = wayland ] && show_env+="export SDL_VIDEODRIVER=wayland"$'\n'
    # The show's protocol log: where the compositor offers no view of its native windows, what
    # it configured the show's toplevels to is read there.
    [ "$native_show" = 1 ] && [ "$compositor" != sway ] &&
        show_env+="export WAYLAND_DEBUG=client"$'\n'
    # The launcher: the session's environment kept for the scenario, the show started from its
    # folder with the session's PATH, its pid and exit status kept beside it.
    cat >"$work/launch.sh" <<EOF
#!/bin/sh
env >"$work/show/session.env"
cd "$work/show"
export PATH="$session_path"
$show_env./lanternfall >stdout 2>stderr &
echo \$! >pid
wait \$!
echo \$? >status
EOF
    chmod 755 "$work/launch.sh"
    chmod 644 "$work/sway.conf"
}

report_compositor_log() {
    if [ -f "$work/compositor.log" ]; then
        echo "--- $compositor's log:"
        grep -v -e drmGetDevices2 -e wlr_drm_lease "$work/compositor.log" | tail -20
    fi
}

# The session's end: the show's processes, the compositor, then Xwayland and anything else the
# session left.
end_session() {
    local pid
    for pid in $(session_show_processes); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    stop_process "$compositor_pid"
    for pid in $(session_processes); do
        kill -KILL "$pid" 2>/dev/null || true
    done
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

# The session's processes named $1 (a dialog program's, Xwayland's).
session_processes_named() {
    local pid
    for pid in $(session_processes); do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$1" ] && echo "$pid"
    done
    return 0
}

# A variable of the session's environment, as the compositor gave it to the show's launcher.
session_var() {
    sed -n "s/^$1=//p" "$work/show/session.env" 2>/dev/null | head -n1
}

# Runs a command as the user, in the session once it runs.
as_user() {
    local extra=()
    case "$compositor" in
    sway)
        extra=(SWAYSOCK="$(ls "$work/runtime"/sway-ipc.*.sock 2>/dev/null | head -n1)")
        ;;
    *)
        extra=(DISPLAY="$(session_var DISPLAY)" XAUTHORITY="$(session_var XAUTHORITY)"
            DBUS_SESSION_BUS_ADDRESS="$(session_var DBUS_SESSION_BUS_ADDRESS)")
        ;;
    esac
    setpriv --reuid="$test_user" --regid="$test_user" --init-groups env -i PATH=/usr/bin:/bin \
        HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY="$wayland_socket" \
        "${extra[@]}" "$@"
}

# Starts the compositor as the user with an empty environment, and the show in it: sway
# launches it on request once it answers, mutter and KWin as the program of their session.
# The sound goes nowhere: the session has no sound server, and SDL's dummy output keeps the
# clock.
start_session() {
    local session_env=(HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy
        PATH="$session_path")
    local width="${output_size%x*}" height="${output_size#*x}"
    case "$compositor" in
    sway)
        as_session env "${session_env[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman \
            WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/sway.conf"
        for _ in $(seq 100); do
            as_user swaymsg -t get_version >/dev/null 2>&1 && break
            kill -0 "$compositor_pid" 2>/dev/null || fail "sway did not start"
            sleep 0.1
        done
        as_user swaymsg -t get_version >/dev/null 2>&1 || fail "sway does not answer"
        [ "$(output_mode)" = "$output_size" ] || fail "the output is $(output_mode)"
        launch_again
        return
        ;;
    mutter)
        wayland_socket=wayland-lf
        local no_x=()
        [ "$xwayland" = 1 ] || no_x=(--no-x11)
        as_session env "${session_env[@]}" dbus-run-session -- mutter --headless --wayland \
            "${no_x[@]}" --wayland-display="$wayland_socket" \
            --virtual-monitor "$output_size" -- "$work/launch.sh"
        ;;
    kwin)
        wayland_socket=wayland-lf
        local with_x=()
        [ "$xwayland" = 1 ] && with_x=(--xwayland)
        as_session env "${session_env[@]}" QT_QPA_PLATFORM=wayland KWIN_XKB_DEFAULT_KEYMAP=1 \
            dbus-run-session -- "$work/tools/kwin_wayland" --virtual "${with_x[@]}" \
            --socket "$wayland_socket" --width "$width" --height "$height" --no-lockscreen \
            "$work/launch.sh"
        ;;
    esac
    for _ in $(seq 200); do
        [ -s "$work/show/pid" ] && return
        kill -0 "$compositor_pid" 2>/dev/null || fail "$compositor ended before it launched the show"
        sleep 0.1
    done
    fail "$compositor did not launch the show"
}

# Has sway launch the show (again, once a run is over).
launch_again() {
    rm -f "$work/show/pid" "$work/show/status"
    as_user swaymsg exec "$work/launch.sh" >/dev/null || fail "sway did not launch the show"
    for _ in $(seq 200); do
        [ -s "$work/show/pid" ] && return
        sleep 0.1
    done
    fail "sway did not launch the show"
}

# Runs the compositor's command line as the user, in the background; sets compositor_pid.
as_session() {
    setpriv --reuid="$test_user" --regid="$test_user" --init-groups env -i "$@" \
        >"$work/compositor.log" 2>&1 &
    compositor_pid=$!
}

# The compositor's own process: sway is the process started (setpriv and env exec it); mutter
# and KWin run under the session bus's runner.
compositor_process() {
    case "$compositor" in
    sway) echo "$compositor_pid" ;;
    mutter) pgrep -P "$compositor_pid" -x mutter || true ;;
    kwin) pgrep -P "$compositor_pid" -x kwin_wayland || true ;;
    esac
}

# Kills the compositor (and so its Xwayland) under the show.
kill_compositor() {
    local pid
    pid="$(compositor_process)"
    [ -n "$pid" ] || fail "no $compositor process to kill"
    kill -KILL "$pid"
}

# The output's mode, "WxH": sway's; on mutter and KWin, Xwayland's screen where it runs.
output_mode() {
    case "$compositor" in
    sway) as_user swaymsg -t get_outputs | jq -r '.[0].current_mode | "\(.width)x\(.height)"' ;;
    *) as_user xwininfo -root 2>/dev/null | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h}' ;;
    esac
}

show_ended() {
    [ -s "$work/show/status" ]
}

# "X Y WIDTH HEIGHT FULLSCREEN" of the view titled exactly $1 (its content on the output), or
# nothing. FULLSCREEN is 1 or 0. Read from sway's tree; on mutter and KWin from Xwayland for X
# windows, and for the native show's windows from its protocol log (position "- -").
view_of() {
    if [ "$compositor" = sway ]; then
        local tree
        tree="$(as_user swaymsg -t get_tree)" ||
            fail "sway does not answer$(kill -0 "$compositor_pid" 2>/dev/null || echo ": it is gone")"
        jq -r --arg title "$1" '.. | objects |
            select(.name? == $title and (.pid? // 0) > 0) |
            "\(.rect.x + .window_rect.x) \(.rect.y + .window_rect.y) \(.window_rect.width) \(.window_rect.height) \(.fullscreen_mode)"' \
            <<<"$tree" | head -n1
    elif [ "$native_show" = 1 ] && { [ "$1" = "$first_title" ] || [ "$1" = "$toggled_title" ]; }; then
        logged_view_of "$1"
    else
        x_view_of "$1"
    fi
}

# The id of the viewable X window titled exactly $1 on the session's Xwayland, or nothing.
x_window_of() {
    as_user xwininfo -name "$1" 2>/dev/null |
        awk '/Window id:/ {id=$4} /Map State: IsViewable/ {print id}' || true
}

x_view_of() {
    local id
    id="$(x_window_of "$1")"
    [ -n "$id" ] || return 0
    local geometry fullscreen=0
    geometry="$(as_user xwininfo -id "$id" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4}
        /Absolute upper-left Y/ {y=$4} /^  Width:/ {w=$2} /^  Height:/ {h=$2}
        END {print x, y, w, h}')"
    as_user xprop -id "$id" _NET_WM_STATE 2>/dev/null | grep -qF _NET_WM_STATE_FULLSCREEN &&
        fullscreen=1
    echo "$geometry $fullscreen"
}

# The show's native toplevel titled $1 as its protocol log tells it: the newest xdg_toplevel
# given that title and not deleted since; its size, the window geometry the show last set on
# it (which follows the compositor's configure); and 1 where the show asked for fullscreen and
# the compositor configured it to the output's size since.
logged_view_of() {
    awk -v title="$1" -v size="${output_size/x/ }" '
        match($0, /xdg_surface@[0-9]+\.get_toplevel\(new id xdg_toplevel@[0-9]+/) {
            split(substr($0, RSTART, RLENGTH), part, /[.(]|new id /)
            surface_of[substr($0, index($0, "xdg_toplevel@"))] = part[1]
        }
        match($0, /xdg_surface@[0-9]+\.set_window_geometry\([0-9]+, [0-9]+, [0-9]+, [0-9]+/) {
            call = substr($0, RSTART, RLENGTH)
            split(call, part, /\.set_window_geometry\(|, /)
            geometry[part[1]] = part[4] " " part[5]
        }
        match($0, /wl_display@1\.delete_id\([0-9]+/) {
            if (current == "xdg_toplevel@" substr($0, RSTART + 23, RLENGTH - 23)) current = ""
            next
        }
        match($0, /xdg_toplevel@[0-9]+/) {
            object = substr($0, RSTART, RLENGTH)
            if (index($0, "-> " object ".set_title(\"" title "\")")) {
                current = object; asked = 0; configured = ""
            }
            if (object != current) next
            if (index($0, "-> " object ".destroy(")) { current = "" }
            else if (index($0, "-> " object ".set_fullscreen(")) { asked = 1; configured = "" }
            else if (index($0, "-> " object ".unset_fullscreen(")) { asked = 0 }
            else if (match($0, /\.configure\([0-9]+, [0-9]+/)) {
                split(substr($0, RSTART + 11, RLENGTH - 11), got, ", ")
                configured = got[1] " " got[2]
            }
        }
        END {
            if (current == "") exit
            for (key in surface_of) if (index(key, current ")") == 1) surface = surface_of[key]
            if (!(surface in geometry)) exit
            print "- - " geometry[surface] " " (asked && configured == size ? 1 : 0)
        }
    ' "$work/show/stderr" 2>/dev/null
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

# Presses the key $1 (an X keysym name), held key_hold_ms ($2 "box": a box's answer): through sway's virtual keyboard
# (wtype), mutter's remote desktop, or on KWin XTest in Xwayland's focused window (KWin's
# headless session has no virtual keyboard for native windows).
press() {
    case "$compositor" in
    sway)
        # wtype's keymap gives its keys the key codes 1, 2, 3, ... in the order they come, and
        # SDL 2.26's Wayland driver reads a key of the native show by its code's place on a PC
        # keyboard: there the first key of a run is Escape whatever it is named, and F1 cannot
        # be pressed this way.
        if [ "$native_show" = 1 ] && [ "$1" != Escape ] && [ "$1" != Return ]; then
            fail "wtype cannot press $1 for the native show"
        fi
        as_user wtype -s "$keyboard_settle_ms" -P "$1" -s "$key_hold_ms" -p "$1" ||
            fail "wtype could not press $1"
        ;;
    mutter)
        as_user /usr/bin/python3 "$work/tools/remote_keys.py" "$key_hold_ms" "$1" ||
            fail "mutter's remote desktop could not press $1"
        ;;
    kwin)
        [ "$native_show" = 0 ] || [ "${2:-}" = box ] ||
            fail "KWin here takes no keys for native windows"
        local id
        id="$(as_user xdotool getactivewindow 2>/dev/null || true)"
        # A box's key is pressed and released at once: held, its release reaches the show's
        # window that follows the box.
        if [ "${2:-}" = box ]; then
            as_user xdotool key "$1" || fail "xdotool could not press $1 (active window: $id)"
            return
        fi
        as_user xdotool keydown "$1" && sleep "$(awk -v ms="$key_hold_ms" 'BEGIN {print ms / 1000}')" &&
            as_user xdotool keyup "$1" || fail "xdotool could not press $1 (active window: $id)"
        ;;
    esac
}

# Gives the X window titled $1 the focus where keys go to the focused X window (KWin).
focus_x_window() {
    [ "$compositor" = kwin ] || return 0
    local id
    id="$(x_window_of "$1")"
    [ -n "$id" ] || return 0
    as_user xdotool windowactivate --sync "$id" >/dev/null 2>&1 ||
        as_user xdotool windowfocus --sync "$id" >/dev/null 2>&1 || true
}

# True while the box titled $1 is up: its view, or where no view of a native box can be read
# (mutter), the dialog program's process.
box_up() {
    if [ "$compositor" != sway ] && [ "$native_show" = 1 ] && [ "$dialogs" = 1 ]; then
        [ -n "$(session_processes_named zenity)" ]
    else
        [ -n "$(view_of "$1")" ]
    fi
}

# Waits up to 20 s for the box titled $1.
wait_box() {
    for _ in $(seq 200); do
        box_up "$1" && return
        show_ended && fail "the show ended (status $(cat "$work/show/status")) before \"$1\" came"
        sleep 0.1
    done
    fail "no box \"$1\""
}

# Answers the box titled $1 with the key $2, pressing again while it stays up: a box that is on
# screen but not yet reading its input drops a key on a loaded machine.
answer() {
    wait_box "$1"
    for _ in 1 2 3 4 5; do
        focus_x_window "$1"
        press "$2" box
        for _ in $(seq 40); do
            box_up "$1" || return 0
            sleep 0.1
        done
    done
    fail "the box \"$1\" did not take $2"
}

# Reads the show's picture, to be compared once the run is over (the comparison is slow, and
# the show's clock, SDL's dummy output, drifts from the wall clock the longer the run lasts):
# $1 names the picture, $2 is "fullscreen" or the view "X Y WIDTH HEIGHT", $3 the view's title.
# On sway the output is read (grim); on mutter and KWin, Xwayland's copy of the show's window.
# The show's clock starts with its first window, which the scenario sees (started_ms) a few
# polls of the compositor's tree later.
pictures=()
take_picture() {
    local name="$1" place="$2" shot="$work/shots/$1.png" picture="$work/$1-picture.png"
    local latest earliest origin="0 0"
    earliest=$(($(now_ms) - started_ms))
    if [ "$compositor" = sway ]; then
        as_user grim "$shot" || fail "grim could not read the output"
    else
        local id
        id="$(x_window_of "$3")"
        [ -n "$id" ] || fail "$name: no window \"$3\" to read"
        as_user "$work/tools/lf_desktop_x11" grab "$id" "$shot" || fail "cannot read window $id"
    fi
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
        [ "$compositor" = sway ] && origin="$x $y"
        # shellcheck disable=SC2086
        "$x11" crop "$shot" $origin "$w" "$h" "$picture" || fail "cannot crop $shot"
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
    [ "$compositor" != sway ] || [ "$(output_mode)" = "$output_size" ] ||
        fail "the output is $(output_mode) after the run"
    expect_no_show_left
    if grep -qF "$startCaption: " "$work/show/stderr"; then
        fail "the question went to standard error"
    fi
    local found=0
    sanitizer_reported "$work/show/stderr" || found=$?
    [ "$found" = 1 ] || fail "a sanitizer reported, or its report markers cannot be read"
}
