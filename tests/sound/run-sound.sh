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
if [ "$output" = pipewire ] && [ -z "${LANTERNFALL_SOUND_SESSION:-}" ]; then
    LANTERNFALL_SOUND_SESSION=1 exec dbus-run-session -- bash "$0" "$output" "$program" "$writer" "$@"
fi

root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=scripts/sound-servers.sh
source "$root/scripts/sound-servers.sh"
soundScratch
capture="$scratch/capture.raw"

case "$output" in
sdl)
    export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture"
    # Neither server runs: the order comes down to SDL.
    export LANTERNFALL_EXPECT_OUTPUT=sdl
    # The disk driver writes a whole buffer (2048 frames, 46.4 ms) at the callback that counts it
    # as heard: the position trails the file by up to that buffer. The clock's line through the
    # callbacks' times runs ahead of a late callback by a few milliseconds on a loaded host.
    export LANTERNFALL_POSITION_LEAD_MS=3 LANTERNFALL_POSITION_LAG_MS=47.4 LANTERNFALL_POSITION_SPREAD_MS=50
    # A seek is written from the next buffer on: its music begins within two buffers. SDL keeps
    # no queue of its own to drop; the driver writes the buffer it took before the seek as soon
    # as it took it, so that in the file the seek's music follows the seek at once, or after that
    # one buffer.
    export LANTERNFALL_SEEK_WITHIN_MS=93 LANTERNFALL_SEEK_HEARD_MS=47.4
    ;;
pulse)
    startPulse
    startRecording "$capture"
    export LANTERNFALL_EXPECT_OUTPUT=pulse LANTERNFALL_STOP_SERVER="kill $server"
    # The monitor delivers what the null sink renders in its own blocks, in the recorder's 5 ms
    # fragments: seen from -6 to +8 ms on an idle host, with room here for a loaded one.
    export LANTERNFALL_POSITION_LEAD_MS=30 LANTERNFALL_POSITION_LAG_MS=30 LANTERNFALL_POSITION_SPREAD_MS=40
    # A seek flushes the stream and the sink rewinds: the seek's music follows within three of
    # the recorder's fragments (seen from 0 to 15 ms; 10 to 25 ms while the queue played out).
    export LANTERNFALL_SEEK_HEARD_MS=17
    # The recording, in the recorder's fragments, was seen 1 to 13 ms behind its own pace at
    # seeks on a loaded host where nothing came late.
    export LANTERNFALL_RECORDING_LATE_MS=20
    ;;
pipewire)
    startPipewire
    startRecording "$capture"
    export LANTERNFALL_EXPECT_OUTPUT=pipewire LANTERNFALL_STOP_SERVER="kill $server"
    # A null sink's monitor delivers a quantum one cycle after the stream's time counts it as
    # heard (1024 frames, 23.2 ms), in the recorder's fragments: seen from 0 to +28 ms.
    export LANTERNFALL_POSITION_LEAD_MS=50 LANTERNFALL_POSITION_LAG_MS=10 LANTERNFALL_POSITION_SPREAD_MS=45
    # A seek flushes the stream's queue; the graph's cycle under way plays out, and the monitor
    # delivers a cycle late: the seek's music within two quanta (seen from 23 to 29 ms, and one
    # quantum more where a cycle came late).
    export LANTERNFALL_SEEK_HEARD_MS=58
    # The recording grows by a quantum at a time (23.2 ms): late once a further one is missing.
    export LANTERNFALL_RECORDING_LATE_MS=47
    ;;
*)
    echo "usage: run-sound.sh sdl|pulse|pipewire TEST WRITER [gtest arguments...]" >&2
    exit 2
    ;;
esac
export LANTERNFALL_SOUND_DEVICE="$output" LANTERNFALL_CAPTURE="$capture"

"$writer" "$scratch/fixture.wav"
lame --quiet --cbr -b 320 "$scratch/fixture.wav" "$scratch/fixture.mp3"
export LANTERNFALL_FIXTURE_MP3="$scratch/fixture.mp3"

gone='SoundContractTest.ServerGoingAway*'
silent='SoundSilentClockTest.*'
status=0
timeout "$passSeconds" "$program" --gtest_filter="-$gone:$silent" "$@" || status=$?
timeout "$passSeconds" "$program" --gtest_filter="$gone" "$@" || status=$?
# No server and no SDL driver that opens: no output at all.
PULSE_SERVER="unix:$scratch/none/pulse.sock" PIPEWIRE_RUNTIME_DIR="$scratch/none" \
    SDL_AUDIODRIVER=none LANTERNFALL_SOUND_DEVICE="" LANTERNFALL_EXPECT_NO_DEVICE=1 \
    timeout "$passSeconds" "$program" --gtest_filter="$silent" "$@" || status=$?
exit "$status"
