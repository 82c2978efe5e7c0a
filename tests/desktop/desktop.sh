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
# shellcheck source=tests/support/x11_windows.sh
source "$(dirname "$0")/../support/x11_windows.sh"
# shellcheck source=tests/support/xorg_desktop.sh
source "$(dirname "$0")/../support/xorg_desktop.sh"
begin_scenario "$scenario"
on_failure report_x_windows
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
window_wait_s=20
other_pid=""

desktop_size="1920x1080"
show_size="800x600"
# How long the guardian may take to bring the desktop back after the show's process was
# killed, in ms; and how long the screen is read while the show ends by itself.
restore_limit_ms=1000
watch_limit_ms=30000
watch_pid=""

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
    at_end stop_process "$other_pid"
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
