// The Windows sound layer beyond the contract that every output keeps (sound_contract_test): the
// ACM decode of the fixture track (its samples from the first one, its exact length), WASAPI's
// clock stamps on the core's steady clock, and each output's timing pairs on that clock. The
// runner (tests/media/run-sound-wine.sh) names the fixture track in LF_FIXTURE_MP3 and, with a
// sound server running, the output it expects in LF_EXPECT_OUTPUT.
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
#include "platform/sound/acm/mp3_acm.h"
#include "platform/sound/core/sound_core.h"
#include "platform/sound/wasapi/sound_device_wasapi.h"
#include "platform/sound/winmm/sound_device_waveout.h"
#include "tests/media/fixture_track.h"

namespace {

const unsigned int streamMode = FSOUND_LOADMEMORY | FSOUND_MPEGACCURATE | FSOUND_DEFAULT_FORMAT;
// Largest RMS difference, in 16-bit units, between decoded audio and the source that still
// counts as the same music (lossy coding); one frame of lag on these chirps gives over 1000.
const double sameMusicRms = 300.0;
const int64_t compareBlock = 2048;
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The fixture track, encoded by the runner (LF_FIXTURE_MP3 names it) from the WAV that
// write_fixture_wav made of the source signal.
std::vector<char> fixtureTrack() {
    const std::string mp3 = environment("LF_FIXTURE_MP3");
    return mp3.empty() ? std::vector<char>() : readFileBytes(mp3);
}

// RMS difference between count frames of audio from frame at and the source from sourceFrame,
// counting the source as silence past its end.
double rmsAgainstSource(const std::vector<int16_t>& audio, int64_t at, int64_t sourceFrame,
                        int64_t count) {
    double sum = 0.0;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t source = sourceFrame + i;
        for (int c = 0; c < 2; ++c) {
            const double expected =
                source >= 0 && source < fixtureFrames ? fixtureSample(source, c) : 0.0;
            const double d = audio[static_cast<size_t>((at + i) * 2 + c)] - expected;
            sum += d * d;
        }
    }
    return std::sqrt(sum / static_cast<double>(count * 2));
}

class SoundTrackTest : public ::testing::Test {
  protected:
    static std::vector<char> track;

    static void SetUpTestSuite() {
        if (track.empty()) {
            track = fixtureTrack();
        }
    }

    void SetUp() override {
        ASSERT_FALSE(track.empty()) << "no fixture track: the runner names it in LF_FIXTURE_MP3";
    }
};

std::vector<char> SoundTrackTest::track;

TEST_F(SoundTrackTest, DecodesFromTheFirstSampleToTheExactLength) {
    DecodedTrack decoded;
    ASSERT_TRUE(decodeMp3Image(reinterpret_cast<const unsigned char*>(track.data()),
                               static_cast<int64_t>(track.size()), decoded));
    EXPECT_EQ(decoded.rateHz, fixtureRateHz);
    ASSERT_EQ(static_cast<int64_t>(decoded.samples.size()), fixtureFrames * 2);
    for (int64_t at = 0; at < fixtureFrames; at += compareBlock) {
        const int64_t count = std::min(compareBlock, fixtureFrames - at);
        ASSERT_LT(rmsAgainstSource(decoded.samples, at, at, count), sameMusicRms) << "frame " << at;
    }
}

// The show's own track: VBR, 100 s long as made, exactly as long once decoded.
TEST(SoundShowTrackTest, TheShowsTrackDecodesToItsExactLength) {
    const int64_t showTrackFrames = 100 * 44100;
    const std::vector<char> bytes = readFileBytes("data/orvet-lanternfall.mp3");
    ASSERT_FALSE(bytes.empty()) << "run from the project's root";
    DecodedTrack decoded;
    ASSERT_TRUE(decodeMp3Image(reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int64_t>(bytes.size()), decoded));
    EXPECT_EQ(decoded.rateHz, 44100);
    EXPECT_EQ(static_cast<int64_t>(decoded.samples.size()) / 2, showTrackFrames);
}

TEST_F(SoundTrackTest, DamagedOrCutImagesDecodeOnlyWhatTheyHold) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(track.data());
    const int64_t length = static_cast<int64_t>(track.size());
    DecodedTrack decoded;
    // Not MP3 at all: refused.
    std::vector<unsigned char> noise(4096);
    for (size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<unsigned char>((i * 7919u + 13u) % 251u);
    }
    EXPECT_FALSE(decodeMp3Image(noise.data(), static_cast<int64_t>(noise.size()), decoded));
    // The tag frame alone holds no music.
    Mp3Layout layout;
    ASSERT_TRUE(readMp3Layout(data, length, layout));
    EXPECT_FALSE(decodeMp3Image(data, layout.audioStart, decoded));
    // Cut in half: the first half of the music, sample for sample, and no more.
    ASSERT_TRUE(decodeMp3Image(data, length / 2, decoded));
    const int64_t frames = static_cast<int64_t>(decoded.samples.size()) / 2;
    EXPECT_GT(frames, fixtureFrames / 3);
    EXPECT_LT(frames, fixtureFrames * 2 / 3);
    EXPECT_LT(rmsAgainstSource(decoded.samples, 0, 0, frames / 2), sameMusicRms);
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
        const int64_t steadyNs = soundNowNs();
        const uint64_t after = stampNow();
        ASSERT_LE(steadyNsOfCounterStamp(before), steadyNs + exactSlackNs) << "reading " << i;
        ASSERT_LE(steadyNs, steadyNsOfCounterStamp(after) + exactSlackNs) << "reading " << i;
    }
}

// Each output's pairs are on the steady clock of the show's thread: taken before the call that
// hands them over, and not long before (an output takes one at each change of its count). A
// pair in another unit or on another clock lands seconds or years away.
TEST(SoundTimingPairTest, EachOutputsPairsAreRecentOnTheSteadyClock) {
    if (environment("LF_EXPECT_OUTPUT").empty()) {
        GTEST_SKIP() << "no sound server in this run";
    }
    const int64_t oldestPairNs = 500000000;
    const std::vector<char> track = fixtureTrack();
    ASSERT_FALSE(track.empty()) << "no fixture track: the runner names it in LF_FIXTURE_MP3";
    for (const SoundDevice* device : {&wasapiSoundDevice, &waveOutSoundDevice}) {
        SCOPED_TRACE(device->name);
        ASSERT_EQ(soundCoreInitOn(device, fixtureRateHz, 32), 1);
        FSOUND_STREAM* stream =
            FSOUND_Stream_Open(track.data(), streamMode, 0, static_cast<int>(track.size()));
        const int channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0);
        ASSERT_GE(channel, 0);
        Sleep(300);
        int64_t lastFrame = 0;
        for (int i = 0; i < 20; ++i) {
            const int64_t beforeNs = soundNowNs();
            TimingPair pair = {0, 0};
            double heardFrame = 0.0;
            ASSERT_TRUE(soundCoreCompare(beforeNs, &pair, &heardFrame)) << "call " << i;
            const int64_t afterNs = soundNowNs();
            EXPECT_LE(pair.ns, afterNs) << "call " << i;
            EXPECT_GE(pair.ns, beforeNs - oldestPairNs) << "call " << i;
            EXPECT_GE(pair.frame, lastFrame) << "call " << i;
            lastFrame = pair.frame;
            Sleep(10);
        }
        EXPECT_GT(lastFrame, fixtureRateHz / 10);
        FSOUND_Close();
    }
}

} // namespace
