#!/usr/bin/env bash
# Measures how far the show's picture is from its sound: runs the show on an Xvfb and a sound
# server of its own (a null sink as the device), captures the window and the sink's monitor on
# one clock for SECONDS (default 4) from 5.5 s of show on, and prints the offset of the picture
# from the sound that lanternfall-avsync finds (median, 5th and 95th percentiles, ms).
# SERVER: "pulse" (PulseAudio) or "pipewire" (PipeWire, WirePlumber and PipeWire's PulseAudio
# server, under a session bus of their own). The show runs with the caller's environment, which
# may choose its sound output; LANTERNFALL_AVSYNC_SHOW names another program to run as the show (run
# from the project's root; words split), LANTERNFALL_AVSYNC_NO_KEY the key that answers No to the start
# question (Escape; n for the Windows program), LANTERNFALL_AVSYNC_KEEP=DIR keeps the capture.
# With LIMIT_MS it is a check: skipped (status 77) when the show drew fewer than 30 frames per
# second, failed when fewer than half of the pictures had sound around them (sound with gaps) or
# when the median is further than LIMIT_MS from 0. LANTERNFALL_AVSYNC_CALIBRATE=1 measures the method
# instead: a player's stream on the server in place of the show, the server's own reports of
# what it has heard in place of the pictures. LANTERNFALL_AVSYNC_CALIBRATE=library measures the show's
# heard clock alone: the track played through the show's sound library (on the output it
# chooses, with the caller's environment), its reports in place of the pictures;
# LANTERNFALL_AVSYNC_HEARD names another program to run as that player (words split), as the Windows
# build's under Wine, with LANTERNFALL_AVSYNC_RAW_CLOCK=1 for a player whose steady clock is the raw
# monotonic one (Wine's performance counter).
# Usage: bench/avsync/avsync.sh SERVER BUILD_DIR [SECONDS [LIMIT_MS]]; from the project's root.
set -euo pipefail

kind="$1"
build="$(cd "$2" && pwd)"
seconds="${3:-4}"
limit="${4:-}"
root="$(cd "$(dirname "$0")/../.." && pwd)"

# WirePlumber links streams only with a session bus: the whole run gets one of its own.
if [ "$kind" = pipewire ] && [ -z "${LANTERNFALL_AVSYNC_BUS:-}" ]; then
    export LANTERNFALL_AVSYNC_BUS=1
    exec timeout 240 dbus-run-session -- bash "$0" "$@"
fi

# The check's status when the machine is too busy for it (CTest's skip), and the frame rate
# below which it is.
skip_status=77
min_fps=30
# The show is captured from this time of show on, when its pictures have left the black start.
capture_from_ms=5500
scratch="$(mktemp -d "${TMPDIR:-/tmp}/lanternfall-avsync-XXXXXX")"
pids=()
show_pid=""
cleanup() {
    if [ -n "$show_pid" ]; then
        kill -KILL "$show_pid" 2>/dev/null || true
    fi
    # Newest first: the capture, the servers, the X server.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
# The shared window helpers: their scratch folder, and a wait of up to 20 s for a window.
work="$scratch"
window_wait_s=20
source "$root/tests/support/x11_windows.sh"

fail() {
    echo "avsync ($kind): $*" >&2
    for log in "$scratch"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log"):" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

# The sound servers as the sound tests start them (scripts/sound-servers.sh, in this scratch
# folder), and the polling they share.
# shellcheck source=scripts/sound-servers.sh
source "$root/scripts/sound-servers.sh"

export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$scratch/capture"
chmod 700 "$XDG_RUNTIME_DIR"

start_x 1024x768x24
pids+=("$xvfb_pid")

case "$kind" in
pulse)
    rate=$mixingRateHz
    startPulse
    ;;
pipewire)
    # The graph at PipeWire's own default rate: the show's mixing rate is resampled, as on a
    # user's system.
    rate=48000
    startPipewire "$rate"
    pactl set-default-sink null
    ;;
*)
    fail "unknown server \"$kind\" (pulse or pipewire)"
    ;;
esac
pids+=("${soundPids[@]}")

cd "$root"
# The monitor in small fragments, read as they come; the recorder ends with the capture (on a
# broken pipe, so only the capture's status counts). $1: the window to grab, or none.
capture() {
    (
        set +o pipefail
        timeout $((seconds + 20)) parec -d null.monitor --raw --format=s16le --rate=$rate \
            --channels=2 --latency-msec=5 2>"$scratch/parec.log" |
            timeout $((seconds + 20)) "$build/bench/avsync/lanternfall-avsync-capture" "$1" \
                "$seconds" "$scratch/capture" 2>"$scratch/capture.log"
    ) || fail "the capture failed"
}

if [ -n "${LANTERNFALL_AVSYNC_CALIBRATE:-}" ]; then
    # The server's own reports of what a player's stream has heard, against the monitor.
    near_ms=$capture_from_ms
    player="$build/bench/avsync/lanternfall-avsync-probe"
    if [ "$LANTERNFALL_AVSYNC_CALIBRATE" = library ]; then
        player="${LANTERNFALL_AVSYNC_HEARD:-$build/bench/avsync/lanternfall-avsync-heard}"
    fi
    timeout $((seconds + 20)) $player $((seconds + 2)) \
        "$near_ms" "$scratch/capture/probe.txt" "$root/data/$trackFile" \
        >"$scratch/probe.log" 2>&1 &
    pids+=($!)
    sleep 0.5
    capture none
else
    ${LANTERNFALL_AVSYNC_SHOW:-$build/lanternfall} >"$scratch/show.log" 2>&1 &
    show_pid=$!
    answer "$(wait_window "$startCaption")" "${LANTERNFALL_AVSYNC_NO_KEY:-Escape}"
    window="$(wait_window "$firstTitle")"
    # The music starts as the window's scene is set up, just after the window appears.
    shown_ns="$(date +%s%N)"
    sleep "$(awk -v ms=$capture_from_ms 'BEGIN {printf "%.3f", ms / 1000}')"
    near_ms=$((($(date +%s%N) - shown_ns) / 1000000))
    # Half-way through, what the server says of the show's stream: the latency it counts
    # between what the stream has written and what the sink plays (an output that leaves it out
    # of its position runs that far ahead).
    (sleep "$(awk -v s="$seconds" 'BEGIN {printf "%.3f", s / 2}')" &&
        pactl list sink-inputs >"$scratch/sink-inputs.txt" 2>&1) &
    capture "$window"
    wait $! 2>/dev/null || true
    kill -KILL "$show_pid" 2>/dev/null || true
    wait "$show_pid" 2>/dev/null || true
    show_pid=""
fi

# LANTERNFALL_AVSYNC_KEEP=DIR keeps the capture there, for lanternfall-avsync to look at again.
if [ -n "${LANTERNFALL_AVSYNC_KEEP:-}" ]; then
    mkdir -p "$LANTERNFALL_AVSYNC_KEEP"
    cp "$scratch"/capture/* "$LANTERNFALL_AVSYNC_KEEP"/
    echo "rate_hz=$rate near_ms=$near_ms" >"$LANTERNFALL_AVSYNC_KEEP/run.txt"
fi
timeout 600 "$build/bench/avsync/lanternfall-avsync" "$scratch/capture" "$rate" "$near_ms" \
    "$root/data/$trackFile" >"$scratch/result" 2>"$scratch/match.log" ||
    fail "no match"
cat "$scratch/result"
grep -h "playing on" "$scratch/probe.log" 2>/dev/null || true
if [ -s "$scratch/sink-inputs.txt" ]; then
    awk '/Buffer Latency:/ {b = $3} /Sink Latency:/ {k = $3}
        END {if (b + k > 0) printf "the server counts for the show'"'"'s stream: %.1f ms buffered, %.1f ms in the sink\n", b / 1000, k / 1000}' \
        "$scratch/sink-inputs.txt"
fi
if [ -n "$limit" ]; then
    # A show that cannot hold its frame rate (a machine busy with other work) draws frames late
    # by whatever the machine makes it wait: no measure of its clock. The check is skipped then.
    fps="$(sed -n 's/^fps=\([0-9.]*\)$/\1/p' "$scratch/result")"
    if awk -v f="$fps" -v m="$min_fps" 'BEGIN {exit !(f < m)}'; then
        echo "skipped: the show drew $fps frames per second, below the $min_fps the check needs"
        exit "$skip_status"
    fi
    # Sound that plays with gaps leaves most pictures with no sound around them.
    with_sound="$(sed -n 's/^heard: .*; \([0-9]*\) of \([0-9]*\) positions.*/\1 \2/p' \
        "$scratch/result")"
    awk -v n="${with_sound% *}" -v m="${with_sound#* }" 'BEGIN {exit !(2 * n >= m)}' ||
        fail "the sound played with gaps: $with_sound (with sound, seen) pictures"
    median="$(sed -n 's/^median_ms=\([-0-9.]*\) .*/\1/p' "$scratch/result")"
    awk -v m="$median" -v l="$limit" 'BEGIN {exit !(m <= l && m >= -l)}' ||
        fail "median offset $median ms is more than $limit ms from 0"
fi
