// The measurement's calibration of the show's own heard clock: plays the show's track through
// the sound library (on the output it chooses, as the show does) and writes down, every few
// milliseconds, the position the library reports with the steady-clock time. lanternfall-avsync
// compares those reports with what the sink's monitor delivered, as it does a server's.
// LANTERNFALL_AVSYNC_OUTPUT names one output of the build's order to play on instead (as "sdl").
// Usage: lanternfall-avsync-heard SECONDS FROM_MS OUT_FILE [TRACK.mp3]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "media/music.h"
#include "platform/present/present.h"
#include "platform/sound/core/sound_core.h"
#include "platform/sound/sound.h"

namespace {

const std::string defaultTrack = std::string("data/") + musicFileName;
const int mixRateHz = mixingRateHz;
const int softwareChannels = 32;
// A report every 2 ms: a few hundred a second, each at its own point of the server's cycle.
const std::chrono::milliseconds reportPause(2);
// The library reports whole milliseconds, rounded down: a report stands for the middle of its
// millisecond.
const double wholeMsMiddle = 0.5;

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr,
                     "usage: lanternfall-avsync-heard SECONDS FROM_MS OUT_FILE [TRACK.mp3]\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const int fromMs = std::atoi(argv[2]);
    if (!soundCoreInitNamed(std::getenv("LANTERNFALL_AVSYNC_OUTPUT"), mixRateHz,
                            softwareChannels) ||
        *soundOutputName() == '\0') {
        std::fprintf(stderr, "lanternfall-avsync-heard: no sound output\n");
        FSOUND_Close();
        return 1;
    }
    std::fprintf(stderr, "lanternfall-avsync-heard: playing on %s\n", soundOutputName());
    FSOUND_STREAM* stream =
        FSOUND_Stream_Open(argc == 5 ? argv[4] : defaultTrack.c_str(), FSOUND_MPEGACCURATE, 0, 0);
    FILE* out = std::fopen(argv[3], "w");
    if (stream == nullptr || out == nullptr) {
        std::fprintf(stderr, "lanternfall-avsync-heard: no track, or no file to write\n");
        FSOUND_Close();
        return 1;
    }
    FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0);
    FSOUND_Stream_SetTime(stream, fromMs);
    const int64_t endNs = steadyNowNs() + static_cast<int64_t>(seconds * 1e9);
    for (int64_t now = steadyNowNs(); now < endNs; now = steadyNowNs()) {
        const int ms = FSOUND_Stream_GetTime(stream);
        std::fprintf(out, "%lld %.1f\n", static_cast<long long>(now), ms + wholeMsMiddle);
        std::this_thread::sleep_for(reportPause);
    }
    std::fclose(out);
    FSOUND_Close();
    return 0;
}
