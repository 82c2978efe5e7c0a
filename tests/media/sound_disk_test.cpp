// The sound layer against SDL's disk audio driver: what reaches the device is the fixture
// track's own samples from its first one, and the reported position follows it, through seeks,
// a negative target and the silence past the end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>

#include "platform/sound/sound.h"
#include "tests/media/fixture_track.h"
#include "tests/support/processes.h"

namespace {

const unsigned int streamMode = FSOUND_LOADMEMORY | FSOUND_MPEGACCURATE | FSOUND_DEFAULT_FORMAT;
const int64_t framesPerMs = fixtureRateHz / 1000; // 44.1 rounded down, for sizes only
// Largest RMS difference, in 16-bit units, between played audio and the source that still
// counts as the same music (lossy coding); one frame of lag on these chirps gives over 1000.
const double sameMusicRms = 300.0;
const int matchBlocks = 4;
// Smoothness with room for a scheduler's delay: counting device buffers alone steps by 46 ms.
const double maxStepOverTimeMs = 15.0;

struct Poll {
    int positionMs;
    int64_t writtenFrames;
    double atMs; // steady clock
};

double msOfFrames(int64_t frames) {
    return static_cast<double>(frames) * 1000.0 / fixtureRateHz;
}

class SoundDiskTest : public ::testing::Test {
  protected:
    static std::string dir;
    static std::vector<char> track;

    static void TearDownTestSuite() {
        if (!dir.empty()) {
            std::string command = "rm -rf '" + dir + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
    }

    static void SetUpTestSuite() {
        dir = makeScratchDir("lanternfall-media");
        std::string mp3 = dir.empty() ? "" : makeFixtureTrack(dir);
        if (!mp3.empty()) {
            track = readFileBytes(mp3);
        }
    }

    void SetUp() override {
        if (track.empty()) {
            GTEST_SKIP() << "no fixture track (lame missing?)";
        }
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        outPath = dir + "/" + name + ".raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", outPath.c_str(), 1);
        ASSERT_EQ(FSOUND_Init(fixtureRateHz, 32, 0), 1);
        stream = FSOUND_Stream_Open(track.data(), streamMode, 0, static_cast<int>(track.size()));
        ASSERT_NE(stream, nullptr);
        channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 1);
        ASSERT_GE(channel, 0);
        ASSERT_EQ(FSOUND_SetPaused(channel, 0), 1);
    }

    void TearDown() override {
        FSOUND_Close();
    }

    int64_t writtenFrames() const {
        struct stat info;
        return stat(outPath.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) / 4 : 0;
    }

    // The position with the frames written at that moment: a reading with no write between
    // the two sizes around it.
    Poll poll() {
        for (;;) {
            int64_t before = writtenFrames();
            int position = FSOUND_Stream_GetTime(stream);
            double atMs = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
            if (writtenFrames() == before) {
                sizes.push_back(before);
                return {position, before, atMs};
            }
        }
    }

    // Polls about every millisecond for ms milliseconds.
    std::vector<Poll> pollFor(int ms) {
        std::vector<Poll> polls;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            polls.push_back(poll());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return polls;
    }

    // The device buffer: the growth seen most often between two sizes (a write can show
    // half-way, between the system calls of one buffered write).
    int64_t deviceBuffer() const {
        std::map<int64_t, int> growths;
        for (size_t i = 1; i < sizes.size(); ++i) {
            if (sizes[i] > sizes[i - 1]) {
                ++growths[sizes[i] - sizes[i - 1]];
            }
        }
        auto most =
            std::max_element(growths.begin(), growths.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        return most == growths.end() ? 0 : most->first;
    }

    std::vector<int16_t> written() const {
        std::vector<char> bytes = readFileBytes(outPath);
        std::vector<int16_t> samples(bytes.size() / 2);
        std::copy(bytes.begin(), bytes.begin() + samples.size() * 2,
                  reinterpret_cast<char*>(samples.data()));
        return samples;
    }

    // RMS difference between count written frames from frame at and the source from
    // sourceFrame, counting the source as silence past its end.
    static double rmsAgainstSource(const std::vector<int16_t>& audio, int64_t at,
                                   int64_t sourceFrame, int64_t count) {
        double sum = 0.0;
        for (int64_t i = 0; i < count; ++i) {
            int64_t source = sourceFrame + i;
            for (int c = 0; c < 2; ++c) {
                double expected = source < fixtureFrames ? fixtureSample(source, c) : 0.0;
                double d = audio[static_cast<size_t>((at + i) * 2 + c)] - expected;
                sum += d * d;
            }
        }
        return std::sqrt(sum / static_cast<double>(count * 2));
    }

    // The first frame of the first block that is not silence: where the music began.
    static int64_t musicStart(const std::vector<int16_t>& audio, int64_t buffer) {
        int64_t frames = static_cast<int64_t>(audio.size()) / 2;
        for (int64_t block = 0; block + buffer <= frames; block += buffer) {
            for (int64_t i = block * 2; i < (block + buffer) * 2; ++i) {
                if (audio[static_cast<size_t>(i)] != 0) {
                    return block;
                }
            }
        }
        return -1;
    }

    std::string outPath;
    FSOUND_STREAM* stream = nullptr;
    int channel = -1;
    std::vector<int64_t> sizes;
};

std::string SoundDiskTest::dir;
std::vector<char> SoundDiskTest::track;

TEST_F(SoundDiskTest, DeviceReceivesTheTrackFromItsFirstSampleThenSilence) {
    const int64_t afterEndMs = 300;
    pollFor(static_cast<int>(msOfFrames(fixtureFrames)) + static_cast<int>(afterEndMs));
    int64_t buffer = deviceBuffer();
    std::vector<int16_t> audio = written();
    int64_t start = musicStart(audio, buffer);
    ASSERT_GE(start, 0);
    int64_t frames = static_cast<int64_t>(audio.size()) / 2;
    ASSERT_GE(frames - start, fixtureFrames + afterEndMs / 2 * framesPerMs);
    // Every block of the track is the source signal at the same frame: no delay, no gap.
    for (int64_t at = 0; at < fixtureFrames; at += buffer) {
        int64_t count = std::min(buffer, fixtureFrames - at);
        ASSERT_LT(rmsAgainstSource(audio, start + at, at, count), sameMusicRms) << "frame " << at;
    }
    // After the last sample nothing more is heard: no encoder padding.
    for (int64_t i = (start + fixtureFrames) * 2; i < frames * 2; ++i) {
        ASSERT_EQ(audio[static_cast<size_t>(i)], 0) << "frame " << i / 2 - start;
    }
}

TEST_F(SoundDiskTest, PositionFollowsTheFramesWrittenWithinOneDeviceBuffer) {
    std::vector<Poll> polls = pollFor(700);
    int64_t buffer = deviceBuffer();
    int64_t start = musicStart(written(), buffer);
    ASSERT_GE(start, 0);
    int checked = 0;
    for (size_t i = 0; i < polls.size(); ++i) {
        if (i > 0) {
            // Smooth: never back, and never far ahead of the time passed.
            ASSERT_GE(polls[i].positionMs, polls[i - 1].positionMs) << "poll " << i;
            double step = polls[i].positionMs - polls[i - 1].positionMs;
            EXPECT_LE(step - (polls[i].atMs - polls[i - 1].atMs), maxStepOverTimeMs)
                << "poll " << i;
        }
        if (polls[i].writtenFrames <= start) {
            continue;
        }
        double aheadMs = msOfFrames(polls[i].writtenFrames - start) - polls[i].positionMs;
        EXPECT_GE(aheadMs, -1.0) << "poll " << i;
        EXPECT_LE(aheadMs, msOfFrames(buffer) + 1.0) << "poll " << i;
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

struct SeekCase {
    const char* name;
    int targetMs;
    int expectedMs;    // the position read back at once
    int64_t fromFrame; // the source frame heard from the next device buffer on
};

void PrintTo(const SeekCase& seek, std::ostream* out) {
    *out << seek.name << " to " << seek.targetMs << " ms";
}

class SoundSeekTest : public SoundDiskTest, public ::testing::WithParamInterface<SeekCase> {};

// Finds the block at or just after the seek that carries the source from fromFrame.
TEST_P(SoundSeekTest, SeekMovesMusicAndPositionTogether) {
    const SeekCase& seek = GetParam();
    pollFor(300);
    ASSERT_EQ(FSOUND_Stream_SetTime(stream, seek.targetMs), 1);
    Poll atSeek = poll();
    EXPECT_EQ(atSeek.positionMs, seek.expectedMs);
    std::vector<Poll> after = pollFor(300);
    EXPECT_GT(after.back().positionMs, seek.expectedMs + 100);
    int64_t buffer = deviceBuffer();
    std::vector<int16_t> audio = written();
    bool found = false;
    ASSERT_GT(buffer, 0);
    int64_t seekBlock = atSeek.writtenFrames / buffer * buffer;
    for (int64_t at : {seekBlock, seekBlock + buffer}) {
        ASSERT_LE((at + buffer * matchBlocks) * 2, static_cast<int64_t>(audio.size()));
        found = found ||
                rmsAgainstSource(audio, at, seek.fromFrame, buffer * matchBlocks) < sameMusicRms;
    }
    EXPECT_TRUE(found) << "the source from frame " << seek.fromFrame
                       << " is not what the device received after the seek";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SoundSeekTest,
    ::testing::Values(SeekCase{"forward", 600, 600, 26460}, SeekCase{"backward", 100, 100, 4410},
                      SeekCase{"negative", -300, 0, 0},
                      SeekCase{"offGrid", 333, 333, 14686}, // 333 ms is 14685.3 frames
                      // Past the end: silence, the source counted as zeros there.
                      SeekCase{"pastEnd", 1500, 1500, 66150},
                      SeekCase{"acrossEnd", 900, 900, 39690}),
    [](const ::testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

TEST_F(SoundDiskTest, PositionKeepsAdvancingAfterTheTrackEnds) {
    const int trackMs = static_cast<int>(msOfFrames(fixtureFrames));
    ASSERT_EQ(FSOUND_Stream_SetTime(stream, trackMs - 100), 1);
    std::vector<Poll> polls = pollFor(500);
    EXPECT_GT(polls.back().positionMs, trackMs + 200);
    for (size_t i = 1; i < polls.size(); ++i) {
        ASSERT_GE(polls[i].positionMs, polls[i - 1].positionMs) << "poll " << i;
    }
}

} // namespace
