#!/usr/bin/env bash
# Runs the Windows sound layer's test program under Wine against a sound server of its own: a
# PulseAudio server with a null sink at 44.1 kHz, whose output is recorded from its monitor for
# the test to compare with the track. The whole program runs on WASAPI, then the tests of what
# is played on waveOut (LF_SOUND_OUTPUT names the output). Then the silent-clock case runs again
# with no server, so that Wine finds no output device. The fixture track is the WAV that
# WRITER.exe makes, encoded by the host's lame. Usage: run-sound-wine.sh TEST.exe WRITER.exe [gtest arguments...]
set -euo pipefail

program="$1"
writer="$2"
shift 2
# Wine as the build names it (WINE), else the 64-bit loader.
wine="${WINE:-$(command -v wine64 || true)}"
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine)"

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

# A Windows path for a host path: Wine's Z: drive is the host's root.
windowsPath() {
    printf 'Z:%s' "${1//\//\\}"
}

export WINEPREFIX="${WINEPREFIX:-$scratch/prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
mkdir -p "$scratch/run" "$scratch/home"
chmod 700 "$scratch/run"
socket="$scratch/run/pulse.sock"

# The server: no configuration of its own, a null sink (the device), the socket for clients.
HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" pulseaudio --daemonize=no -n \
    --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
    -L "module-null-sink sink_name=null rate=44100 channels=2 format=s16le" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
    >"$scratch/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$socket"
for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
    echo "the sound server did not start:" >&2
    cat "$scratch/pulse.log" >&2
    exit 1
fi

"$wine" "$writer" "$(windowsPath "$scratch/fixture.wav")"
lame --quiet --cbr -b 320 "$scratch/fixture.wav" "$scratch/fixture.mp3"

# Everything the sink plays, as 16-bit stereo at its rate, in small fragments.
parec -d null.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=5 \
    >"$scratch/capture.raw" &
pids+=($!)
# The recording starts flowing only a while after the recorder connects: the test begins once a
# fifth of a second of the sink's silence has come in.
started=0
for _ in $(seq 200); do
    if [ "$(stat -c %s "$scratch/capture.raw")" -ge 35280 ]; then
        started=1
        break
    fi
    sleep 0.05
done
if [ "$started" != 1 ]; then
    echo "the recording of the sound server's output did not start" >&2
    exit 1
fi

status=0
for output in wasapi waveout; do
    filter=()
    [ "$output" = waveout ] && filter=(--gtest_filter=${LF_WAVEOUT_FILTER:-'SoundDeviceTest.*:Targets/SoundSeekTest.*'})
    echo "-- on $output"
    LF_SOUND_OUTPUT="$output" LF_CAPTURE="$(windowsPath "$scratch/capture.raw")" \
        LF_FIXTURE_MP3="$(windowsPath "$scratch/fixture.mp3")" \
        "$wine" "$program" "$@" "${filter[@]}" || status=$?
done

# No server, and no ALSA driver to fall back on: Wine finds no wave device.
PULSE_SERVER="unix:$scratch/run/none" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winealsa.drv=d" \
    LF_EXPECT_NO_DEVICE=1 \
    "$wine" "$program" --gtest_filter='SoundSilentClockTest.*' || status=$?
exit "$status"
