// The heard clock against each Linux output's own report, while the show's track plays: every
// iteration is one position query as the show makes it (the output's timing pair taken into
// the fit), and compares the heard clock with the server's report brought forward to the same
// moment. Its cost per query is Google Benchmark's time; the counters give the distance to the
// server's report (median, 95th percentile and largest, in ms), the largest step of the clock
// beyond the time passed (ms) and the steps back. bench/clock/run-heard-clock-bench.sh starts
// the servers. Usage: heard_clock_bench [benchmark options]; LANTERNFALL_TRACK names the track.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "media/music.h"
#include "platform/sound/core/sound_core.h"
#include "platform/sound/sound.h"

namespace {

const int rateHz = mixingRateHz;
const unsigned int streamMode = FSOUND_LOADMEMORY | FSOUND_MPEGACCURATE | FSOUND_DEFAULT_FORMAT;
// The show's queries come once a frame; these come every millisecond, for as many as a 4 s run.
const int queryEveryUs = 1000;
const int queries = 4000;
// The music plays this long before the first query: the output settles.
const int settleMs = 500;

std::vector<char> readTrack() {
    const char* named = std::getenv("LANTERNFALL_TRACK");
    std::ifstream in(named != nullptr ? std::string(named) : std::string("data/") + musicFileName,
                     std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const SoundDevice* deviceNamed(const char* name) {
    for (int i = 0; i < soundDeviceCount; ++i) {
        if (std::strcmp(soundDeviceOrder[i]->name, name) == 0) {
            return soundDeviceOrder[i];
        }
    }
    return nullptr;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

void heardClockAgainstServer(benchmark::State& state, const char* output) {
    static const std::vector<char> track = readTrack();
    const SoundDevice* device = deviceNamed(output);
    if (track.empty() || device == nullptr || !soundCoreInitOn(device, rateHz, 32)) {
        state.SkipWithError("the output does not open here (or no track)");
        return;
    }
    FSOUND_STREAM* stream =
        FSOUND_Stream_Open(track.data(), streamMode, 0, static_cast<int>(track.size()));
    const int channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 1);
    FSOUND_SetPaused(channel, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));

    std::vector<double> offsets;
    double lastFrame = 0.0, largestLeadMs = 0.0;
    int64_t lastNs = 0;
    int backward = 0;
    for (auto _ : state) {
        const int64_t nowNs = steadyNowNs();
        TimingPair pair = {0, 0};
        double heard = 0.0;
        const bool compared = soundCoreCompare(nowNs, &pair, &heard);
        benchmark::DoNotOptimize(heard);
        state.PauseTiming();
        if (compared) {
            // The server's report for the same moment: its pair brought forward at its rate.
            const double reported = static_cast<double>(pair.frame) +
                                    static_cast<double>(nowNs - pair.ns) * rateHz / 1e9;
            offsets.push_back(std::fabs(heard - reported) * 1000.0 / rateHz);
            if (lastNs != 0) {
                backward += heard < lastFrame ? 1 : 0;
                largestLeadMs =
                    std::max(largestLeadMs, (heard - lastFrame) * 1000.0 / rateHz -
                                                static_cast<double>(nowNs - lastNs) / 1e6);
            }
            lastFrame = heard;
            lastNs = nowNs;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(queryEveryUs));
        state.ResumeTiming();
    }
    FSOUND_Close();
    state.counters["offset_p50_ms"] = percentile(offsets, 0.5);
    state.counters["offset_p95_ms"] = percentile(offsets, 0.95);
    state.counters["offset_max_ms"] = percentile(offsets, 1.0);
    state.counters["lead_max_ms"] = largestLeadMs;
    state.counters["backward"] = backward;
    state.counters["compared"] = static_cast<double>(offsets.size());
}

} // namespace

BENCHMARK_CAPTURE(heardClockAgainstServer, pipewire, "pipewire")->Iterations(queries);
BENCHMARK_CAPTURE(heardClockAgainstServer, pulse, "pulse")->Iterations(queries);
BENCHMARK_CAPTURE(heardClockAgainstServer, sdl, "sdl")->Iterations(queries);

BENCHMARK_MAIN();
