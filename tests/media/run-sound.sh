#!/usr/bin/env bash
# Runs the sound contract suite against one Linux output with a server of its own, as root or
# not, with no session of the user's: SDL's disk audio (the recording is the file it writes), a
# private PulseAudio server with a null sink, or a private PipeWire daemon with a null sink,
# WirePlumber and PipeWire's PulseAudio server under a session bus of its own. What the sink
# plays is recorded from its monitor. The suite runs in three passes: the contract, the server
# going away (which stops it), and the silent clock with no server at all.
# Usage: run-sound.sh sdl|pulse|pipewire TEST WRITER [gtest arguments...]
set -euo pipefail

output="$1"
program="$2"
writer="$3"
shift 3
# Each pass of the program ends within this many seconds, so that the servers are always
# stopped and the scratch folder removed before the test's own time limit.
passSeconds=150

# WirePlumber links streams only with a session bus: the PipeWire run starts one of its own.
if [ "$output" = pipewire ] && [ -z "${LF_SOUND_SESSION:-}" ]; then
    LF_SOUND_SESSION=1 exec dbus-run-session -- bash "$0" "$output" "$program" "$writer" "$@"
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/lanternfall-sound-XXXXXX")"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p "$scratch/run" "$scratch/home" "$scratch/none"
chmod 700 "$scratch/run"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" PIPEWIRE_RUNTIME_DIR="$scratch/run"
# No PulseAudio server until one is started here.
export PULSE_SERVER="unix:$scratch/none/pulse.sock"
capture="$scratch/capture.raw"
server=""

# waitFor SECONDS COMMAND...: true once the command succeeds, polling every 0.1 s.
waitFor() {
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

fail() {
    echo "$1" >&2
    for log in "$scratch"/*.log; do
        [ -s "$log" ] && { echo "== $log" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

startPulse() {
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
        -L "module-null-sink sink_name=null rate=44100 channels=2 format=s16le" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$scratch/run/pulse.sock" \
        >"$scratch/pulse.log" 2>&1 &
    server=$!
    pids+=("$server")
    export PULSE_SERVER="unix:$scratch/run/pulse.sock"
    waitFor 10 pactl info || fail "the PulseAudio server did not start"
}

startPipewire() {
    pipewire >"$scratch/pipewire.log" 2>&1 &
    server=$!
    pids+=("$server")
    waitFor 10 test -S "$scratch/run/pipewire-0" || fail "the PipeWire daemon did not start"
    # The graph at the track's rate, no resampling between the stream, the sink and its
    # monitor; and at a desktop's quantum (1024 frames), not the recorder's few milliseconds,
    # which a loaded host cannot keep up with.
    { pw-metadata -n settings 0 clock.force-rate 44100 &&
        pw-metadata -n settings 0 clock.force-quantum 1024; } >"$scratch/metadata.log" 2>&1 ||
        fail "the PipeWire daemon did not take the graph's rate and quantum"
    pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name="null"
        media.class=Audio/Sink object.linger=true audio.position=[FL FR] audio.rate=44100 }' \
        >"$scratch/node.log" 2>&1 || fail "no null sink on the PipeWire daemon"
    wireplumber >"$scratch/wireplumber.log" 2>&1 &
    pids+=($!)
    pipewire-pulse >"$scratch/pipewire-pulse.log" 2>&1 &
    pids+=($!)
    export PULSE_SERVER="unix:$scratch/run/pulse/native"
    waitFor 10 pactl info || fail "PipeWire's PulseAudio server did not start"
    waitFor 10 pactl get-sink-volume null || fail "the null sink is not on the PulseAudio side"
}

# Everything the sink plays, as 16-bit stereo at its rate, in small fragments; the suite begins
# once a fifth of a second of the sink's silence has come in.
recordingStarted() {
    [ "$(stat -c %s "$capture")" -ge 35280 ]
}

startRecording() {
    parec -d null.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=5 \
        >"$capture" 2>"$scratch/parec.log" &
    pids+=($!)
    waitFor 10 recordingStarted ||
        fail "the recording of the sink did not start"
}

case "$output" in
sdl)
    export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture"
    # Neither server runs: the order comes down to SDL.
    export LF_EXPECT_OUTPUT=sdl
    # The disk driver writes a whole buffer (2048 frames, 46.4 ms) at the callback that counts it
    # as heard: the position trails the file by up to that buffer.
    export LF_POSITION_LEAD_MS=1 LF_POSITION_LAG_MS=47.4 LF_POSITION_SPREAD_MS=48
    # A seek is written from the next buffer on: its music begins within two buffers.
    export LF_SEEK_WITHIN_MS=93
    ;;
pulse)
    startPulse
    startRecording
    export LF_EXPECT_OUTPUT=pulse LF_STOP_SERVER="kill $server"
    # The monitor delivers what the null sink renders in its own blocks, in the recorder's 5 ms
    # fragments: seen from -6 to +8 ms on an idle host, with room here for a loaded one.
    export LF_POSITION_LEAD_MS=30 LF_POSITION_LAG_MS=30 LF_POSITION_SPREAD_MS=40
    ;;
pipewire)
    startPipewire
    startRecording
    export LF_EXPECT_OUTPUT=pipewire LF_STOP_SERVER="kill $server"
    # A null sink's monitor delivers a quantum one cycle after the stream's time counts it as
    # heard (1024 frames, 23.2 ms), in the recorder's fragments: seen from 0 to +28 ms.
    export LF_POSITION_LEAD_MS=50 LF_POSITION_LAG_MS=10 LF_POSITION_SPREAD_MS=45
    ;;
*)
    echo "usage: run-sound.sh sdl|pulse|pipewire TEST WRITER [gtest arguments...]" >&2
    exit 2
    ;;
esac
export LF_SOUND_DEVICE="$output" LF_CAPTURE="$capture"

"$writer" "$scratch/fixture.wav"
lame --quiet --cbr -b 320 "$scratch/fixture.wav" "$scratch/fixture.mp3"
export LF_FIXTURE_MP3="$scratch/fixture.mp3"

gone='SoundContractTest.ServerGoingAway*'
silent='SoundSilentClockTest.*'
status=0
timeout "$passSeconds" "$program" --gtest_filter="-$gone:$silent" "$@" || status=$?
timeout "$passSeconds" "$program" --gtest_filter="$gone" "$@" || status=$?
# No server and no SDL driver that opens: no output at all.
PULSE_SERVER="unix:$scratch/none/pulse.sock" PIPEWIRE_RUNTIME_DIR="$scratch/none" \
    SDL_AUDIODRIVER=none LF_SOUND_DEVICE="" LF_EXPECT_NO_DEVICE=1 \
    timeout "$passSeconds" "$program" --gtest_filter="$silent" "$@" || status=$?
exit "$status"
