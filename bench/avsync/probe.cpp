// The measurement's calibration: plays the show's track through the sound server (its
// PulseAudio protocol) and writes down, after every block written, the position the server
// reports as heard (frames written minus the stream's latency) with the steady-clock time.
// lanternfall-avsync compares those reports with what the sink's monitor delivered.
// Usage: lanternfall-avsync-probe SECONDS FROM_MS OUT_FILE [TRACK.mp3]
#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/music.h"
#include "bench/avsync/track.h"

namespace {

const std::string defaultTrack = std::string("data/") + musicFileName;
const int channels = 2;
// Blocks of 5 ms, with the server asked for 20 ms of buffer, as a player that keeps it short.
const int blockFrames = 220;
const uint32_t targetBytes = 20 * trackRateHz / 1000 * channels * sizeof(int16_t);

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr,
                     "usage: lanternfall-avsync-probe SECONDS FROM_MS OUT_FILE [TRACK.mp3]\n");
        return 2;
    }
    double seconds = std::atof(argv[1]);
    int64_t fromFrame = static_cast<int64_t>(std::atoi(argv[2])) * trackRateHz / 1000;
    std::vector<int16_t> track;
    if (!decodeTrack(argc == 5 ? std::string(argv[4]) : defaultTrack, track)) {
        std::fprintf(stderr, "lanternfall-avsync-probe: the track cannot be decoded\n");
        return 1;
    }
    pa_sample_spec spec = {PA_SAMPLE_S16LE, static_cast<uint32_t>(trackRateHz), channels};
    pa_buffer_attr attr = {static_cast<uint32_t>(-1), targetBytes, static_cast<uint32_t>(-1),
                           static_cast<uint32_t>(-1), static_cast<uint32_t>(-1)};
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "lanternfall-avsync-probe", PA_STREAM_PLAYBACK,
                                      nullptr, "probe", &spec, nullptr, &attr, &error);
    if (stream == nullptr) {
        std::fprintf(stderr, "lanternfall-avsync-probe: %s\n", pa_strerror(error));
        return 1;
    }
    FILE* out = std::fopen(argv[3], "w");
    if (out == nullptr) {
        pa_simple_free(stream);
        return 1;
    }
    int64_t frames = static_cast<int64_t>(track.size()) / channels;
    int64_t end = std::min(frames, fromFrame + static_cast<int64_t>(seconds * trackRateHz));
    int64_t written = 0;
    for (int64_t at = fromFrame; at + blockFrames <= end; at += blockFrames) {
        if (pa_simple_write(stream, track.data() + at * channels,
                            blockFrames * channels * sizeof(int16_t), &error) < 0) {
            break;
        }
        written += blockFrames;
        pa_usec_t latency = pa_simple_get_latency(stream, &error);
        int64_t now = steadyNs();
        double heardMs = (static_cast<double>(fromFrame + written) -
                          static_cast<double>(latency) * trackRateHz / 1e6) *
                         1000.0 / trackRateHz;
        std::fprintf(out, "%lld %.3f\n", static_cast<long long>(now), heardMs);
    }
    std::fclose(out);
    pa_simple_drain(stream, &error);
    pa_simple_free(stream);
    return 0;
}
