#!/usr/bin/env bash
# Desktop scenarios of the real show on an X server that really switches modes: an Xorg of its
# own with the dummy video driver (a 1920 x 1080 desktop that also offers 1024 x 768, 800 x 600
# and 640 x 480) under Openbox. Each way of ending a fullscreen run must give the desktop back
# within a second and leave no window or process of the show; the windowed show must behave as
# an ordinary decorated window. Prints the screen sizes it measured.
# Usage: desktop.sh SCENARIO LANTERNFALL DESKTOP_X11 LANTERNFALL_RENDER; from the project's root,
# as root (Xorg with a configuration of its own needs it).
set -euo pipefail

scenario="$1"
show="$(readlink -f "$2")"
x11="$3"
render="$4"
work="$(mktemp -d)"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
xorg_pid=""
wm_pid=""
show_pid=""
other_pid=""

desktop_size="1920x1080"
show_size="800x600"
# How long the guardian may take to bring the desktop back after the show's process was
# killed, in ms; and how long the screen is read while the show ends by itself.
restore_limit_ms=1000
watch_limit_ms=30000
watch_pid=""

cleanup() {
    local pid
    for pid in $(show_processes 2>/dev/null); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    for pid in "$other_pid" "$wm_pid" "$xorg_pid"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/x11_windows.sh"
window_wait_s=20

fail() {
    echo "FAIL ($scenario): $*" >&2
    if [ -f "$work/stderr" ]; then
        echo "--- show's standard error:" >&2
        tail -40 "$work/stderr" >&2
    fi
    if [ -n "${DISPLAY:-}" ]; then
        echo "--- windows on the server:" >&2
        xwininfo -root -tree 2>/dev/null | grep '"' >&2 || true
    fi
    exit 1
}

note() {
    echo "[$scenario] $*"
}

# The server's configuration: one virtual 1920 x 1080 screen; with_mid=0 leaves out every
# 800 x 600 mode (the ranges refuse the driver's own 800 x 600 modes, which are 56, 60, 72, 75
# and 85 Hz; the other sizes keep a 60 Hz mode inside them).
write_config() {
    local with_mid="$1" hsync="28.0-80.0" vrefresh="48.0-75.0" modes='"1920x1080" "1024x768"'
    local mid_line=""
    if [ "$with_mid" = 1 ]; then
        modes="$modes \"800x600\""
        mid_line='    Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync'
    else
        hsync="31.0-32.0, 47.0-68.0"
        vrefresh="59.5-60.5"
    fi
    modes="$modes \"640x480\""
    cat >"$work/xorg.conf" <<EOF
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Monitor"
    Identifier "Monitor0"
    HorizSync $hsync
    VertRefresh $vrefresh
    Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
    Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
$mid_line
    Modeline "640x480" 25.18 640 656 752 800 480 490 492 525 -hsync -vsync
EndSection
Section "Device"
    Identifier "Card0"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Screen"
    Identifier "Screen0"
    Device "Card0"
    Monitor "Monitor0"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes $modes
        Virtual 1920 1080
    EndSubSection
EndSection
Section "ServerLayout"
    Identifier "Layout0"
    Screen "Screen0"
EndSection
EOF
}

# Starts Xorg on a display number it picks itself (-displayfd), then Openbox, and waits until
# the window manager has taken the screen.
start_desktop() {
    [ "$(id -u)" = 0 ] || fail "must run as root: Xorg with a configuration of its own needs it"
    local tool
    for tool in Xorg openbox xdotool xwininfo xprop; do
        command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
    done
    write_config "$1"
    # Auto-repeat only after 10 s: a held key must give one key-down on a loaded machine too.
    Xorg -config "$work/xorg.conf" -noreset -nolisten tcp -novtswitch -sharevts -ardelay 10000 \
        -logfile "$work/xorg.log" -displayfd 3 3>"$work/display" >/dev/null 2>&1 &
    xorg_pid=$!
    for _ in $(seq 200); do
        [ -s "$work/display" ] && break
        kill -0 "$xorg_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$work/display" ]; then
        tail -30 "$work/xorg.log" >&2 2>/dev/null || true
        fail "Xorg did not start"
    fi
    export DISPLAY=":$(head -n1 "$work/display")"
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
        fail "Openbox did not take the screen"
    local size
    size="$(screen_size)"
    [ "$size" = "$desktop_size" ] || fail "the desktop is $size, not $desktop_size"
}

# The screen's size, when the first active CRTC shows it whole ("WxH"), else both sizes.
screen_size() {
    local screen crtc
    read -r screen crtc < <("$x11" screen)
    if [ "$screen" = "$crtc" ]; then echo "$screen"; else echo "$screen crtc $crtc"; fi
}

start_show() {
    # A crash signal must not leave a core file in the project.
    ulimit -c 0
    "$show" >"$work/stdout" 2>"$work/stderr" &
    show_pid=$!
}

# The living (not zombie) processes of the show's binary on this display: the show, its mode
# guardian and the process of any box it has up (found by name first: a walk over every
# process is slow on a busy machine).
show_processes() {
    local pid state
    for pid in $(pgrep -x 'lanternfall|lf-mode-guard' || true); do
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$show" ] || continue
        state="$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" || continue
        [ "$state" = Z ] && continue
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "DISPLAY=$DISPLAY" || continue
        echo "$pid"
    done
}

# True when any window, mapped or not, is titled exactly $1.
has_window_titled() {
    xwininfo -root -tree 2>/dev/null | grep -qF "\"$1\": "
}

# Gives window $1 the keyboard focus through the window manager; status 0 when it could.
focus_window() {
    timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1 ||
        timeout 10 xdotool windowfocus --sync "$1"
}

# The frame the window manager put around window $1: "left, right, top, bottom".
frame_extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p'
}

# user + system CPU ticks of process $1.
cpu_ticks() {
    awk '{print $14 + $15}' "/proc/$1/stat"
}

# Answers the start question Yes and checks the fullscreen run: the 800 x 600 mode, the window
# covering it at 0,0, the cursor hidden. Sets window.
open_fullscreen() {
    open_show Return
    expect_fullscreen "while the show runs fullscreen"
    # The pointer lies over the window, which covers the screen.
    xdotool mousemove 400 300
    local cursor=""
    for _ in $(seq 20); do
        cursor="$("$x11" cursor)"
        [ "$cursor" = hidden ] && break
        sleep 0.1
    done
    [ "$cursor" = hidden ] || fail "the cursor is $cursor over the fullscreen show"
    # expect_fullscreen returned: the screen is in the show's mode.
    during_size="$show_size"
}

# Answers No and checks the windowed run: a window whose client area is exactly 800 x 600 inside
# a frame of the window manager. Sets window.
open_windowed() {
    open_show Escape
    expect_decorated "$window"
}

expect_decorated() {
    local geo extents
    geo="$(geometry "$1")"
    [ "${geo#* * }" = "800 600" ] || fail "the window's client area is \"$geo\", not 800 x 600"
    extents="$(frame_extents "$1")"
    [ -n "$extents" ] && [ "$extents" != "0, 0, 0, 0" ] ||
        fail "the window has no frame (extents \"$extents\")"
    [ "$(screen_size)" = "$desktop_size" ] || fail "a windowed show changed the screen to $(screen_size)"
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# Starts reading the screen's size every few ms (for at most $1 ms, until stopped), from the
# moment the run's end is asked for; the readings go to $work/watch with their times from then.
watch_end() {
    "$x11" watch "$1" >"$work/watch" &
    watch_pid=$!
    # The first reading is the size at the moment the end is asked for.
    for _ in $(seq 200); do
        [ -s "$work/watch" ] && return
        sleep 0.01
    done
    fail "cannot read the screen"
}

# From the readings: the time of the first one after the last reading away from the desktop
# mode, or nothing when the last reading is still away from it.
restored_after() {
    local ms sizes restored=""
    while read -r ms sizes; do
        if [ "$sizes" != "$desktop_size $desktop_size" ]; then
            restored=""
        elif [ -z "$restored" ]; then
            restored="$ms"
        fi
    done <"$work/watch"
    echo "$restored"
}

# The show put the mode back itself: by the moment its window went or its process ended (both
# come after the restore in its tear-down) the desktop mode is back, and still one second later.
# Notes how long after the end was asked for it came back.
expect_restored_by_the_show() {
    local now
    now="$(screen_size)"
    kill "$watch_pid" 2>/dev/null || true
    wait "$watch_pid" 2>/dev/null || true
    [ "$now" = "$desktop_size" ] || fail "the screen is $now after the show's tear-down ($1)"
    local first restored
    first="$(head -n1 "$work/watch" | cut -d' ' -f2)"
    restored="$(restored_after)"
    sleep 1
    after_size="$(screen_size)"
    [ "$after_size" = "$desktop_size" ] || fail "the screen went back to $after_size ($1)"
    note "$1: screen ${during_size:-$first} during the run, $first when the end was asked for," \
        "the desktop mode back after ${restored:-?} ms, $after_size one second after"
}

# The show's process was killed: the guardian must have the desktop mode back within one second
# of the signal, and it must still be there at the end of that second.
expect_restored_by_the_guardian() {
    wait "$watch_pid" || fail "cannot read the screen"
    local first restored last
    first="$(head -n1 "$work/watch" | cut -d' ' -f2)"
    restored="$(restored_after)"
    last="$(tail -n1 "$work/watch" | cut -d' ' -f2-)"
    after_size="${last%% *}"
    [ -n "$restored" ] ||
        fail "the screen is $last one second after SIG$1: $(tr '\n' ';' <"$work/watch")"
    note "SIG$1: screen ${during_size:-$first} during the run, $first when the signal was sent," \
        "the desktop mode back after $restored ms, $after_size one second after"
}

expect_nothing_left() {
    local left=""
    for _ in $(seq 10); do
        left="$(show_processes)"
        [ -z "$left" ] && break
        sleep 0.1
    done
    [ -z "$left" ] || fail "processes of the show are left: $(ps -o pid,stat,comm -p "$(echo $left | tr ' ' ,)" | tail -n +2)"
    if show_windows_left >&2; then fail "a window of the show is left"; fi
}

# The sockets process $1 holds, one "socket:[inode]" a line, sorted.
socket_inodes() {
    find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | sort -u
}

# The guardian while the show runs fullscreen: blocked (no CPU time at all over two seconds),
# with no display connection (its one socket is the one to the show). Notes its memory.
expect_quiet_guardian() {
    local guardian
    guardian="$(pgrep -P "$show_pid" -x lf-mode-guard || true)"
    [ -n "$guardian" ] || fail "the show has no guardian"
    local before after sockets
    before="$(cpu_ticks "$guardian")"
    sleep 2
    after="$(cpu_ticks "$guardian")"
    # Sockets of its own: those the show does not hold too (both hold what the show was started
    # with).
    sockets="$(comm -23 <(socket_inodes "$guardian") <(socket_inodes "$show_pid") | wc -l)"
    note "guardian $guardian: $((after - before)) CPU ticks in 2 s, $sockets socket of its own," \
        "$(awk '/^VmRSS/ {print "RSS", $2, $3}' "/proc/$guardian/status")," \
        "$(awk '/^(Pss|Private_Dirty):/ {printf "%s %s kB ", $1, $2}' \
            "/proc/$guardian/smaps_rollup" 2>/dev/null)"
    [ $((after - before)) = 0 ] || fail "the guardian used CPU time while the show ran"
    [ "$sockets" = 1 ] ||
        fail "the guardian holds $sockets sockets of its own, not only the one to the show"
}

# A fullscreen run ended by $1: the key, F1, a close request or a signal.
fullscreen_ending() {
    start_desktop 1
    start_show
    open_fullscreen
    if [ "$1" = KILL ]; then
        expect_quiet_guardian
    fi
    sleep 0.5
    case "$1" in
    escape)
        take_focus "$window"
        watch_end "$watch_limit_ms"
        xdotool keydown Escape
        sleep 0.4
        xdotool keyup Escape
        ;;
    end)
        # Held, M moves the show 400 ms on at every frame: it soon reaches its end by itself,
        # which is when the process ends.
        take_focus "$window"
        xdotool keydown m
        for _ in $(seq 600); do
            kill -0 "$show_pid" 2>/dev/null || break
            sleep 0.05
        done
        watch_end "$watch_limit_ms"
        xdotool keyup m
        ;;
    close)
        watch_end "$watch_limit_ms"
        "$x11" close "$window" || fail "cannot send the close request"
        ;;
    INT | TERM)
        watch_end "$watch_limit_ms"
        kill -"$1" "$show_pid"
        ;;
    *)
        watch_end "$restore_limit_ms"
        kill -"$1" "$show_pid"
        ;;
    esac
    case "$1" in
    SEGV | ABRT | KILL)
        expect_restored_by_the_guardian "$1"
        wait_end
        ;;
    *)
        wait_end
        expect_restored_by_the_show "$1"
        ;;
    esac
    case "$1" in
    escape | end | close | INT | TERM)
        [ "$status" = 0 ] || fail "exit status $status after $1, expected 0"
        ;;
    KILL)
        [ "$status" = 137 ] || fail "exit status $status after SIGKILL"
        ;;
    *)
        # Killed by the signal (128 + its number), or ended by a sanitizer's report of it.
        [ "$status" != 0 ] || fail "exit status 0 after SIG$1"
        ;;
    esac
    expect_nothing_left
}

# F1 on the fullscreen show: the desktop mode back by the time the new window is up, the show in a
# decorated window; then F1 to fullscreen again and the windowed state once more, n toggles in all.
toggle() {
    local old="$window"
    take_focus "$window"
    watch_end "$watch_limit_ms"
    xdotool keydown F1
    sleep 0.4
    xdotool keyup F1
    wait_gone "$old"
    window="$(wait_window "$toggled_title")"
}

# The screen in the show's mode (waiting up to 5 s for the change) and the window covering it;
# $1 says when, for the failure.
expect_fullscreen() {
    local size=""
    for _ in $(seq 50); do
        size="$(screen_size)"
        [ "$size" = "$show_size" ] && break
        sleep 0.1
    done
    [ "$size" = "$show_size" ] || fail "the screen is $size $1"
    [ "$(geometry "$window")" = "0 0 800 600" ] ||
        fail "the fullscreen window is at \"$(geometry "$window")\""
}

toggles() {
    start_desktop 1
    start_show
    open_fullscreen
    local i
    for i in $(seq "$1"); do
        toggle
        if [ $((i % 2)) = 1 ]; then
            expect_restored_by_the_show "F1 ($i)"
            expect_decorated "$window"
        else
            kill "$watch_pid" 2>/dev/null || true
            wait "$watch_pid" 2>/dev/null || true
            expect_fullscreen "after F1 back to fullscreen"
            note "F1 ($i): screen $(screen_size), the window at $(geometry "$window")"
        fi
    done
    if [ $(($1 % 2)) = 0 ]; then
        take_focus "$window"
        watch_end "$watch_limit_ms"
        xdotool keydown Escape
        sleep 0.4
        xdotool keyup Escape
        wait_end
        expect_restored_by_the_show "Escape after $1 toggles"
    else
        hold "$window" Escape
        wait_end
    fi
    [ "$status" = 0 ] || fail "exit status $status"
    expect_nothing_left
}

# The window manager iconifies the windowed show: the loop stops drawing and uses at most 5 %
# of a core; restored, the show goes on at the music's position, which kept running meanwhile:
# the picture is the one the offline renderer draws for that position, not the one of the time
# of the iconify.
iconify() {
    start_desktop 1
    start_show
    open_windowed
    local shown_at
    shown_at="$(now_ms)"
    sleep 1
    timeout 10 xdotool windowminimize --sync "$window" || fail "cannot iconify the window"
    local iconified_at
    iconified_at="$(now_ms)"
    sleep 1
    local hz seconds=6 before after limit
    hz="$(getconf CLK_TCK)"
    before="$(cpu_ticks "$show_pid")"
    sleep "$seconds"
    after="$(cpu_ticks "$show_pid")"
    # 5 % of one core over the measured seconds.
    limit=$((hz * seconds * 5 / 100))
    note "iconified: $((after - before)) CPU ticks in $seconds s (limit $limit, $hz ticks a second)"
    [ $((after - before)) -le "$limit" ] ||
        fail "iconified, the show used $((after - before)) ticks in $seconds s"
    kill -0 "$show_pid" 2>/dev/null || fail "the show ended while iconified"
    take_focus "$window"
    local restored_at
    restored_at="$(now_ms)"
    sleep 1
    "$x11" grab "$window" "$work/restored.png" || fail "cannot read the restored window"
    local grabbed_at
    grabbed_at="$(now_ms)"
    # Frames every 250 ms from the start to a little past the grab's time since the window came.
    local step=250 upto=$((grabbed_at - shown_at + 1000))
    "$render" --from 0 --to "$upto" --fps 4 --png-dir "$work/frames" >/dev/null 2>&1 ||
        fail "the renderer could not draw the frames"
    local index distance shown_ms stale_ms
    read -r index distance < <("$x11" nearest "$work/restored.png" "$work/frames")
    shown_ms=$((index * step))
    stale_ms=$((iconified_at - shown_at))
    note "restored: the picture is the frame of ${shown_ms} ms (difference $distance);" \
        "iconified at about ${stale_ms} ms, restored at $((restored_at - shown_at)) ms, read at" \
        "about $((grabbed_at - shown_at)) ms after the window came"
    # The music starts a little after the window comes, so its position at the read is somewhat
    # below the read's time. A show that went on from the time of the iconify would be at most
    # the time from the restore to the read past it (and all frames before 5 s are black).
    [ "$shown_ms" -le $((grabbed_at - shown_at + 500)) ] ||
        fail "after the restore the show is at ${shown_ms} ms, ahead of its music"
    [ "$shown_ms" -ge $((stale_ms + grabbed_at - restored_at + 1500)) ] ||
        fail "after the restore the show is at ${shown_ms} ms, not at the music's position"
    hold "$window" Escape
    wait_end
    [ "$status" = 0 ] || fail "exit status $status"
    expect_nothing_left
}

# Another window takes the focus and gives it back: the show, not minimized, keeps drawing (the
# picture moves on) and its keys stay with the focused window; given the focus back, Escape
# ends it.
focus_change() {
    start_desktop 1
    start_show
    open_windowed
    # The first picture comes at 5 s of the show; before it every frame is black.
    sleep 6
    "$x11" window "Other window" 1000 100 &
    other_pid=$!
    local other
    other="$(wait_window "Other window")"
    take_focus "$other"
    sleep 0.5
    expect_drawing "with the focus on another window"
    xdotool key Escape
    sleep 1
    kill -0 "$show_pid" 2>/dev/null || fail "Escape in another window ended the show"
    take_focus "$window"
    expect_drawing "with the focus given back"
    hold "$window" Escape
    wait_end
    [ "$status" = 0 ] || fail "exit status $status"
    expect_nothing_left
}

# Two reads of the show's window half a second apart differ: the loop draws.
expect_drawing() {
    "$x11" grab "$window" "$work/first.png" || fail "cannot read the window"
    sleep 0.5
    "$x11" grab "$window" "$work/second.png" || fail "cannot read the window"
    local change
    change="$("$x11" diff "$work/first.png" "$work/second.png")"
    note "$1: the picture changed by $change in half a second"
    [ "$change" != "0.000" ] || fail "the show stopped drawing $1"
}

case "$scenario" in
yes-escape) fullscreen_ending escape ;;
yes-end) fullscreen_ending end ;;
yes-close) fullscreen_ending close ;;
yes-sigint) fullscreen_ending INT ;;
yes-sigterm) fullscreen_ending TERM ;;
yes-sigsegv) fullscreen_ending SEGV ;;
yes-sigabrt) fullscreen_ending ABRT ;;
yes-sigkill) fullscreen_ending KILL ;;
yes-f1) toggles 1 ;;
ten-f1) toggles 10 ;;
no-close)
    # The close request of the window manager ends the windowed run with status 0.
    start_desktop 1
    start_show
    open_windowed
    "$x11" close "$window" || fail "cannot send the close request"
    wait_end
    [ "$status" = 0 ] || fail "exit status $status after the close request"
    expect_nothing_left
    ;;
no-iconify) iconify ;;
no-focus) focus_change ;;
no-mode)
    # A desktop without 800 x 600: Yes brings the fallback question, Yes there the window.
    start_desktop 0
    start_show
    box="$(wait_window "$startCaption")"
    answer "$box" Return
    box="$(wait_window "$fallbackCaption")"
    answer "$box" Return
    window="$(wait_window "$first_title")"
    expect_decorated "$window"
    note "no 800 x 600 mode: the fallback question, then the window at $(geometry "$window")" \
        "on a screen of $(screen_size)"
    hold "$window" Escape
    wait_end
    [ "$status" = 0 ] || fail "exit status $status"
    expect_nothing_left
    ;;
killed-at-question)
    # Killed while the start question is up: its box and every process go with the show.
    start_desktop 1
    start_show
    box="$(wait_window "$startCaption")"
    killed_at="$(now_ms)"
    kill -KILL "$show_pid"
    wait_end
    for _ in $(seq 10); do
        has_window_titled "$startCaption" || break
        sleep 0.1
    done
    if has_window_titled "$startCaption"; then
        fail "the start question's box is still up one second after the kill"
    fi
    note "killed at the question: the box gone $(($(now_ms) - killed_at)) ms after the kill or less"
    expect_nothing_left
    ;;
*)
    fail "unknown scenario"
    ;;
esac
echo "ok ($scenario)"
