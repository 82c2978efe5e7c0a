// The ACM decoder of the Windows sound layer: the fixture track (encoded by the runner,
// tests/sound/run-sound-wine.sh, which names it in LANTERNFALL_FIXTURE_MP3) from its first sample
// to its exact length, the show's own track to its exact length, and damaged or cut images. What
// the outputs play is the sound contract suite's (sound_contract_test.cpp); this file is built into
// sound_windows_test beside the outputs' own tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/music.h"
#include "platform/sound/acm/mp3_acm.h"
#include "tests/sound/fixture_track.h"

namespace {

// Largest RMS difference, in 16-bit units, between decoded audio and the source that still
// counts as the same music (lossy coding); one frame of lag on these chirps gives over 1000.
const double sameMusicRms = 300.0;
const int64_t compareBlock = 2048;

class SoundTrackTest : public ::testing::Test {
  protected:
    static std::vector<char> track;

    static void SetUpTestSuite() {
        if (track.empty()) {
            track = fixtureTrack();
        }
    }

    void SetUp() override {
        ASSERT_FALSE(track.empty())
            << "no fixture track: the runner names it in LANTERNFALL_FIXTURE_MP3";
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
    const int64_t showTrackFrames = 100 * mixingRateHz;
    const std::vector<char> bytes = readFileBytes(std::string("data/") + musicFileName);
    ASSERT_FALSE(bytes.empty()) << "run from the project's root";
    DecodedTrack decoded;
    ASSERT_TRUE(decodeMp3Image(reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int64_t>(bytes.size()), decoded));
    EXPECT_EQ(decoded.rateHz, mixingRateHz);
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

} // namespace
