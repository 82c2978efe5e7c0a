#!/usr/bin/env bash
# Runs the sound contract suite under Wine against each Windows output (WASAPI, then waveOut),
# and the Windows sound layer's own tests, with a sound server of its own: a PulseAudio server
# with a null sink at 44.1 kHz, reached through Wine's PulseAudio driver, whose output is
# recorded from its monitor. For each output the suite runs in two passes, the contract and the
# server going away (which stops it; a fresh server follows); last the silent clock runs with no
# server, so that Wine finds no output device. The fixture track is the WAV that WRITER.exe
# makes, encoded by the host's lame.
# Usage: run-sound-wine.sh CONTRACT.exe WINDOWS_TEST.exe WRITER.exe [gtest arguments...]
set -euo pipefail

contract="$1"
windows_test="$2"
writer="$3"
shift 3
# Each pass of a program ends within this many seconds, so that the servers are always
# stopped and the scratch folder removed before the test's own time limit.
passSeconds=150
# Wine as the build names it (WINE), else the 64-bit loader.
wine="${WINE:-$(command -v wine64 || true)}"
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine)"

# The private PulseAudio server, its scratch folder and the recorder of its sink.
# shellcheck source=scripts/sound-servers.sh
source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/sound-servers.sh"
soundScratch

# A Windows path for a host path: Wine's Z: drive is the host's root.
windowsPath() {
    printf 'Z:%s' "${1//\//\\}"
}

export WINEPREFIX="${WINEPREFIX:-$scratch/prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# Where no server runs, for the pass without a device.
noServer="$PULSE_SERVER"
capture="$scratch/capture.raw"

# The suite under Wine cannot signal a host process: it stops the server by making a file,
# which this watcher waits for.
stopFile="$scratch/stop-server"
watchStop() {
    while [ ! -e "$stopFile" ]; do
        sleep 0.01
    done
    kill "$server"
}

runWine() {
    timeout "$passSeconds" "$wine" "$@"
}

startPulse
"$wine" "$writer" "$(windowsPath "$scratch/fixture.wav")"
lame --quiet --cbr -b 320 "$scratch/fixture.wav" "$scratch/fixture.mp3"
export LANTERNFALL_FIXTURE_MP3="$(windowsPath "$scratch/fixture.mp3")"
export LANTERNFALL_CAPTURE="$(windowsPath "$capture")"
# The order picks WASAPI wherever Wine has a device.
export LANTERNFALL_EXPECT_OUTPUT=wasapi

status=0
startRecording "$capture"
echo "-- the Windows layer's own tests"
runWine "$windows_test" "$@" || status=$?

gone='SoundContractTest.ServerGoingAway*'
silent='SoundSilentClockTest.*'
for output in wasapi waveout; do
    echo "-- the contract on $output"
    case "$output" in
    wasapi)
        # Wine's WASAPI position moves once a period of its PulseAudio driver (10 ms) and trails
        # the sink's monitor by about that much: seen from -16 to +3 ms, with room here for a
        # loaded host.
        export LANTERNFALL_POSITION_LEAD_MS=30 LANTERNFALL_POSITION_LAG_MS=30 LANTERNFALL_POSITION_SPREAD_MS=46.4
        export LANTERNFALL_GONE_NOTICE_MS=0
        # A seek stops, resets and starts the stream, 20 ms of silence first: its music follows
        # within that and Wine's period (seen from 0 to 34 ms; 20 to 83 ms while the buffer
        # played out).
        export LANTERNFALL_SEEK_HEARD_MS=45
        ;;
    waveout)
        # Wine's waveOut counts as played what its driver has handed to the server, which
        # still holds it: the position leads the monitor (seen by 69 to 90 ms), never trails.
        export LANTERNFALL_POSITION_LEAD_MS=106.4 LANTERNFALL_POSITION_LAG_MS=1 LANTERNFALL_POSITION_SPREAD_MS=46.4
        # Wine's waveOut goes on answering with a count that stands still once its server is
        # gone: the layer takes a count still for 0.5 s as the device gone.
        export LANTERNFALL_GONE_NOTICE_MS=500
        # waveOut is never reset: a seek is heard after the four blocks queued (186 ms), and the
        # server's own latency (seen from 92 to 188 ms).
        export LANTERNFALL_SEEK_HEARD_MS=230
        ;;
    esac
    [ -n "$server" ] || { startPulse; startRecording "$capture"; }
    LANTERNFALL_SOUND_DEVICE="$output" runWine "$contract" --gtest_filter="-$gone:$silent" "$@" ||
        status=$?
    rm -f "$stopFile"
    watchStop &
    watcher=$!
    LANTERNFALL_SOUND_DEVICE="$output" LANTERNFALL_STOP_SERVER="echo stop>$(windowsPath "$stopFile")" \
        runWine "$contract" --gtest_filter="$gone" "$@" || status=$?
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
done

# No server, and no ALSA driver to fall back on: Wine finds no output device.
PULSE_SERVER="$noServer" \
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winealsa.drv=d" \
    LANTERNFALL_SOUND_DEVICE="" LANTERNFALL_EXPECT_NO_DEVICE=1 LANTERNFALL_EXPECT_OUTPUT="" \
    runWine "$contract" --gtest_filter="$silent" "$@" || status=$?
exit "$status"
