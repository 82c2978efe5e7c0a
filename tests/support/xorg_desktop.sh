# Helpers of the desktop scenarios on a real X server (tests/desktop/desktop.sh): an Xorg of its
# own with the dummy video driver under Openbox, its screen's size and mode changes watched
# while the show ends, the guardian, the show's processes and windows. Sourced after
# x11_windows.sh; the sourcing script sets show (the binary), x11 (lf_desktop_x11), render,
# desktop_size, show_size, restore_limit_ms and watch_limit_ms.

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
    at_end stop_process "$xorg_pid"
    at_end kill_show_processes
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
    at_end stop_process "$wm_pid"
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
        fail "Openbox did not take the screen"
    window_manager=1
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

# Kills what is left of the show on this display (its guardian, a box's process).
kill_show_processes() {
    local pid
    for pid in $(show_processes 2>/dev/null); do
        kill -KILL "$pid" 2>/dev/null || true
    done
}

# True when any window, mapped or not, is titled exactly $1.
has_window_titled() {
    xwininfo -root -tree 2>/dev/null | grep -qF "\"$1\": "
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
