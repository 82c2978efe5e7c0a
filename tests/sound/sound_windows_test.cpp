// The Windows outputs beyond the contract that every output keeps (sound_contract_test):
// WASAPI's clock stamps on the core's steady clock, and each output's timing pairs on that clock.
// Built with the ACM decoder's tests (mp3_acm_test.cpp). The runner
// (tests/sound/run-sound-wine.sh) names the fixture track in LANTERNFALL_FIXTURE_MP3 and, with a
// sound server running, the output it expects in LANTERNFALL_EXPECT_OUTPUT.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sound/sound.h"
#include "platform/sound/core/sound_core.h"
#include "platform/sound/wasapi/sound_device_wasapi.h"
#include "platform/sound/waveout/sound_device_waveout.h"
#include "tests/sound/fixture_track.h"

namespace {

const unsigned int streamMode = FSOUND_LOADMEMORY | FSOUND_MPEGACCURATE | FSOUND_DEFAULT_FORMAT;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The fixture track, encoded by the runner (LANTERNFALL_FIXTURE_MP3 names it) from the WAV that
// write_fixture_wav made of the source signal.
std::vector<char> fixtureTrack() {
    const std::string mp3 = environment("LANTERNFALL_FIXTURE_MP3");
    return mp3.empty() ? std::vector<char>() : readFileBytes(mp3);
}

// IAudioClock stamps its positions with the performance counter in 100 ns units; the core's
// pairs are on the steady clock. A steady reading taken between two counter readings lands
// between their conversions (to the nanosecond where the counter runs at 10 MHz).
TEST(SoundWasapiStampTest, CounterStampsLandOnTheSteadyClock) {
    const int64_t unitsPerSecond = 10000000;
    const int64_t stampUnitNs = 100;
    LARGE_INTEGER frequency;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    const int64_t hz = frequency.QuadPart;
    const auto stampNow = [hz, unitsPerSecond]() {
        LARGE_INTEGER ticks;
        QueryPerformanceCounter(&ticks);
        return static_cast<uint64_t>(ticks.QuadPart / hz * unitsPerSecond +
                                     ticks.QuadPart % hz * unitsPerSecond / hz);
    };
    std::printf("performance counter at %lld Hz\n", static_cast<long long>(hz));
    const int64_t exactSlackNs = hz == unitsPerSecond ? 0 : stampUnitNs;
    for (int i = 0; i < 1000; ++i) {
        const uint64_t before = stampNow();
        const int64_t steadyNs = steadyNowNs();
        const uint64_t after = stampNow();
        ASSERT_LE(steadyNsOfCounterStamp(before), steadyNs + exactSlackNs) << "reading " << i;
        ASSERT_LE(steadyNs, steadyNsOfCounterStamp(after) + exactSlackNs) << "reading " << i;
    }
}

// Each output's pairs are on the steady clock of the show's thread: taken before the call that
// hands them over, and not long before (an output takes one at each change of its count). A
// pair in another unit or on another clock lands seconds or years away.
TEST(SoundTimingPairTest, EachOutputsPairsAreRecentOnTheSteadyClock) {
    if (environment("LANTERNFALL_EXPECT_OUTPUT").empty()) {
        GTEST_SKIP() << "no sound server in this run";
    }
    const int64_t oldestPairNs = 500000000;
    const std::vector<char> track = fixtureTrack();
    ASSERT_FALSE(track.empty())
        << "no fixture track: the runner names it in LANTERNFALL_FIXTURE_MP3";
    for (const SoundDevice* device : {&wasapiSoundDevice, &waveOutSoundDevice}) {
        SCOPED_TRACE(device->name);
        ASSERT_TRUE(soundCoreInitOn(device, fixtureRateHz, 32));
        FSOUND_STREAM* stream =
            FSOUND_Stream_Open(track.data(), streamMode, 0, static_cast<int>(track.size()));
        const int channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0);
        ASSERT_GE(channel, 0);
        Sleep(300);
        int64_t lastFrame = 0;
        double farthestMs = 0.0;
        for (int i = 0; i < 20; ++i) {
            const int64_t beforeNs = steadyNowNs();
            TimingPair pair = {0, 0};
            double heardFrame = 0.0;
            ASSERT_TRUE(soundCoreCompare(beforeNs, &pair, &heardFrame)) << "call " << i;
            const int64_t afterNs = steadyNowNs();
            EXPECT_LE(pair.ns, afterNs) << "call " << i;
            EXPECT_GE(pair.ns, beforeNs - oldestPairNs) << "call " << i;
            EXPECT_GE(pair.frame, lastFrame) << "call " << i;
            lastFrame = pair.frame;
            // The heard clock against the output's report brought forward to the same moment.
            const double reportedFrame =
                pair.frame + static_cast<double>(beforeNs - pair.ns) * fixtureRateHz / 1e9;
            farthestMs = std::max(farthestMs,
                                  std::fabs(heardFrame - reportedFrame) * 1000.0 / fixtureRateHz);
            Sleep(10);
        }
        std::printf("%s: heard clock at most %.2f ms from the output's report\n", device->name,
                    farthestMs);
        EXPECT_GT(lastFrame, fixtureRateHz / 10);
        FSOUND_Close();
    }
}

} // namespace
