# The one starter of private sound servers for the sound tests, the browser tests and the
# benchmarks: a PulseAudio server, or a PipeWire daemon with WirePlumber and its PulseAudio
# server, each with a null sink named "null" (at the mixing rate unless told otherwise), in a
# scratch folder of their own, as root or not, with no session of the user's. PipeWire must run
# under a session bus (dbus-run-session): WirePlumber links streams only there.
# Sourced by a runner:
#   soundScratch            makes $scratch (removed, with every server, at exit)
#   startPulse / startPipewire [RATE]
#                           starts a server; $server is its daemon's process id, soundPids every
#                           process started, PULSE_SERVER names its PulseAudio socket
#   startRecording FILE     records what the null sink plays into FILE, 16-bit stereo
# Outside these, PULSE_SERVER and PIPEWIRE_RUNTIME_DIR point where no server runs.
# Run: sound-servers.sh pulse|pipewire [RATE] starts the server in a scratch folder of its own,
# prints PULSE_SERVER=... and then "ready" on standard output, and keeps it until it is sent
# SIGTERM (it then stops the server and removes the folder).

# shellcheck source=scripts/names.sh
source "$(dirname "${BASH_SOURCE[0]}")/names.sh"

soundPids=()
server=""

soundCleanup() {
    for pid in "${soundPids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}

soundScratch() {
    scratch="$(mktemp -d "${TMPDIR:-/tmp}/lanternfall-sound-XXXXXX")"
    trap soundCleanup EXIT
    mkdir -p "$scratch/run" "$scratch/home" "$scratch/none"
    chmod 700 "$scratch/run"
    export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" PIPEWIRE_RUNTIME_DIR="$scratch/run"
    export PULSE_SERVER="unix:$scratch/none/pulse.sock"
}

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

soundFail() {
    echo "$1" >&2
    for log in "$scratch"/*.log; do
        [ -s "$log" ] && { echo "== $log" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

startPulse() {
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
        -L "module-null-sink sink_name=null rate=$mixingRateHz channels=2 format=s16le" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$scratch/run/pulse.sock" \
        >"$scratch/pulse.log" 2>&1 &
    server=$!
    soundPids+=("$server")
    export PULSE_SERVER="unix:$scratch/run/pulse.sock"
    waitFor 10 pactl info || soundFail "the PulseAudio server did not start"
}

startPipewire() {
    local rate="${1:-$mixingRateHz}"
    pipewire >"$scratch/pipewire.log" 2>&1 &
    server=$!
    soundPids+=("$server")
    waitFor 10 test -S "$scratch/run/pipewire-0" || soundFail "the PipeWire daemon did not start"
    # The graph at the given rate (by default the track's: no resampling between the stream, the
    # sink and its monitor); and at a desktop's quantum (1024 frames, PipeWire's default), not a
    # recorder's few milliseconds, which a loaded host cannot keep up with.
    { pw-metadata -n settings 0 clock.force-rate "$rate" &&
        pw-metadata -n settings 0 clock.force-quantum 1024; } >"$scratch/metadata.log" 2>&1 ||
        soundFail "the PipeWire daemon did not take the graph's rate and quantum"
    pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name="null"
        media.class=Audio/Sink object.linger=true audio.position=[FL FR] audio.rate='"$rate"' }' \
        >"$scratch/node.log" 2>&1 || soundFail "no null sink on the PipeWire daemon"
    wireplumber >"$scratch/wireplumber.log" 2>&1 &
    soundPids+=($!)
    pipewire-pulse >"$scratch/pipewire-pulse.log" 2>&1 &
    soundPids+=($!)
    export PULSE_SERVER="unix:$scratch/run/pulse/native"
    waitFor 10 pactl info || soundFail "PipeWire's PulseAudio server did not start"
    waitFor 10 pactl get-sink-volume null || soundFail "the null sink is not on the PulseAudio side"
}

# The recording begins once a fifth of a second of the sink's silence has come in (16-bit
# stereo frames).
soundRecordingStarted() {
    [ "$(stat -c %s "$1")" -ge $((mixingRateHz * 4 / 5)) ]
}

startRecording() {
    parec -d null.monitor --raw --format=s16le --rate=$mixingRateHz --channels=2 --latency-msec=5 \
        >"$1" 2>"$scratch/parec.log" &
    soundPids+=($!)
    waitFor 10 soundRecordingStarted "$1" || soundFail "the recording of the sink did not start"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    soundScratch
    # SIGTERM ends the run through its exit trap, which stops the servers.
    trap 'exit 0' TERM INT
    case "${1:-}" in
    pulse) startPulse ;;
    pipewire) startPipewire "${2:-}" ;;
    *)
        echo "usage: sound-servers.sh pulse|pipewire [RATE]" >&2
        exit 2
        ;;
    esac
    echo "PULSE_SERVER=$PULSE_SERVER"
    echo ready
    wait
fi
