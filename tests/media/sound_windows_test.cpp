// The Windows sound layer: the ACM decode of the fixture track (its samples from the first one,
// its exact length), the output the build's order picks, WASAPI's clock stamps on the core's
// steady clock, and, on the output that LF_SOUND_OUTPUT names (wasapi or waveout), what it played
// (recorded from the sound server's output by the runner, tests/media/run-sound-wine.sh) against
// the position the core reports, through seeks, a negative target and the silence past the end.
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
// Largest RMS difference, in 16-bit units, between decoded or played audio and the source that
// still counts as the same music (lossy coding); one frame of lag on these chirps gives over
// 1000.
const double sameMusicRms = 300.0;
const int64_t compareBlock = 2048;
const int matchBlocks = 4;
// The layer's device block: the most its position may run ahead of what the device reports.
const double deviceBufferMs = 2048 * 1000.0 / fixtureRateHz;
// How far the position may lead the recording beyond one device block. Under Wine the wave
// device reports as played what it has handed to the sound server, which still holds some tens
// of milliseconds of it; the recorder's fragments add a few more.
const double serverHoldMs = 60.0;
// A reading moves at most this far beyond the time since the one before, plus 1 ms for the
// rounding of both readings to whole milliseconds.
const double maxLeadMs = 5.0 + 1.0;
// A loaded host can let the device run dry: the sink then plays silence in the music, a run of
// at least gapFrames zero frames, which the chirps never hold. Such a playback is made again, up
// to playbackAttempts times in all, before its recording counts.
const int64_t gapFrames = 64;
const int playbackAttempts = 6;
// Where the music of a seek is looked for in the recording: from the recording's length at the
// seek up to this much later (the layer's queue of four blocks, the server's latency, a slow
// host).
const int64_t seekSearchFrames = fixtureRateHz * 7 / 10;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The output under test: the one LF_SOUND_OUTPUT names, else the build's order.
signed char initSound() {
    const std::string name = environment("LF_SOUND_OUTPUT");
    for (const SoundDevice* device : {&wasapiSoundDevice, &waveOutSoundDevice}) {
        if (name == device->name) {
            return soundCoreInitOn(device, fixtureRateHz, 32);
        }
    }
    return FSOUND_Init(fixtureRateHz, 32, 0);
}

double nowMs() {
    LARGE_INTEGER ticks, frequency;
    QueryPerformanceCounter(&ticks);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double msOfFrames(int64_t frames) {
    return static_cast<double>(frames) * 1000.0 / fixtureRateHz;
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

// What the device played: the runner records the sound server's output into the file named by
// LF_CAPTURE from before the program starts.
class SoundDeviceTest : public SoundTrackTest {
  protected:
    struct Poll {
        int positionMs;
        int64_t recordedFrames;
        double beforeMs; // steady clock just before the reading
        double afterMs;  // and just after it
    };

    void SetUp() override {
        SoundTrackTest::SetUp();
        capturePath = environment("LF_CAPTURE");
        ASSERT_FALSE(capturePath.empty()) << "the runner names the recording in LF_CAPTURE";
        startPlayback();
    }

    void TearDown() override {
        FSOUND_Close();
    }

    // The fixture track playing from its start on a freshly opened device.
    void startPlayback() {
        FSOUND_Close();
        ASSERT_EQ(initSound(), 1) << "no output device";
        stream = FSOUND_Stream_Open(track.data(), streamMode, 0, static_cast<int>(track.size()));
        ASSERT_NE(stream, nullptr);
        recordedAtStart = recordedFrames();
        channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 1);
        ASSERT_GE(channel, 0);
        ASSERT_EQ(FSOUND_SetPaused(channel, 0), 1);
    }

    // Whether the recording holds a gap of silence in [from, to): the device ran dry. While
    // attempts remain, the playback then starts again and true comes back.
    bool ranDry(const std::vector<int16_t>& audio, int64_t from, int64_t to, int attempt) {
        const int64_t end = std::min(to, static_cast<int64_t>(audio.size()) / 2);
        int64_t run = 0;
        bool gap = false;
        for (int64_t f = std::max<int64_t>(from, 0); f < end && !gap; ++f) {
            const bool silent = audio[static_cast<size_t>(f * 2)] == 0 &&
                                audio[static_cast<size_t>(f * 2 + 1)] == 0;
            run = silent ? run + 1 : 0;
            gap = run >= gapFrames;
        }
        if (!gap || attempt + 1 >= playbackAttempts) {
            return false;
        }
        std::printf("the device ran dry (a loaded host); playing again\n");
        startPlayback();
        return true;
    }

    int64_t recordedFrames() const {
        WIN32_FILE_ATTRIBUTE_DATA info;
        if (!GetFileAttributesExA(capturePath.c_str(), GetFileExInfoStandard, &info)) {
            return 0;
        }
        const int64_t bytes = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        return bytes / 4;
    }

    // A reading with the recording's length at that moment, taken with no growth around it.
    Poll poll() {
        for (;;) {
            const int64_t before = recordedFrames();
            const double beforeMs = nowMs();
            const int position = FSOUND_Stream_GetTime(stream);
            const double afterMs = nowMs();
            if (recordedFrames() == before) {
                return {position, before, beforeMs, afterMs};
            }
        }
    }

    // Polls about every millisecond for ms milliseconds.
    std::vector<Poll> pollFor(int ms) {
        std::vector<Poll> polls;
        const double end = nowMs() + ms;
        while (nowMs() < end) {
            polls.push_back(poll());
            Sleep(1);
        }
        return polls;
    }

    // The recording from this test's start on.
    std::vector<int16_t> recorded() const {
        std::vector<char> bytes = readFileBytes(capturePath);
        const size_t from = static_cast<size_t>(recordedAtStart) * 4;
        std::vector<int16_t> samples(bytes.size() > from ? (bytes.size() - from) / 2 : 0);
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                  bytes.begin() + static_cast<std::ptrdiff_t>(from + samples.size() * 2),
                  reinterpret_cast<char*>(samples.data()));
        return samples;
    }

    // The first frame that is not silence: the first sample of the music (the fixture's first
    // samples are far from zero).
    static int64_t musicStart(const std::vector<int16_t>& audio) {
        for (size_t i = 0; i < audio.size(); ++i) {
            if (audio[i] != 0) {
                return static_cast<int64_t>(i / 2);
            }
        }
        return -1;
    }

    // Smooth: never back, and never further on than the time passed plus maxLeadMs.
    static void expectSmooth(const std::vector<Poll>& polls) {
        for (size_t i = 1; i < polls.size(); ++i) {
            ASSERT_GE(polls[i].positionMs, polls[i - 1].positionMs) << "poll " << i;
            const double step = polls[i].positionMs - polls[i - 1].positionMs;
            EXPECT_LE(step, polls[i].afterMs - polls[i - 1].beforeMs + maxLeadMs) << "poll " << i;
        }
    }

    std::string capturePath;
    int64_t recordedAtStart = 0;
    FSOUND_STREAM* stream = nullptr;
    int channel = -1;
};

TEST_F(SoundDeviceTest, DeviceSoundsTheTrackFromItsFirstSampleThenSilence) {
    const double afterEndMs = 400;
    std::vector<int16_t> audio;
    int64_t start = -1;
    for (int attempt = 0; attempt == 0 || ranDry(audio, start, start + fixtureFrames, attempt - 1);
         ++attempt) {
        pollFor(static_cast<int>(msOfFrames(fixtureFrames) + afterEndMs));
        audio = recorded();
        start = musicStart(audio);
    }
    ASSERT_GE(start, 0);
    const int64_t frames = static_cast<int64_t>(audio.size()) / 2;
    ASSERT_GE(frames - start, fixtureFrames + fixtureRateHz / 10);
    for (int64_t at = 0; at < fixtureFrames; at += compareBlock) {
        const int64_t count = std::min(compareBlock, fixtureFrames - at);
        ASSERT_LT(rmsAgainstSource(audio, start + at, at, count), sameMusicRms) << "frame " << at;
    }
    // After the last sample nothing more is heard: no encoder padding.
    for (int64_t i = (start + fixtureFrames) * 2; i < frames * 2; ++i) {
        ASSERT_EQ(audio[static_cast<size_t>(i)], 0) << "frame " << i / 2 - start;
    }
}

// The output's pairs are on the steady clock of the show's thread: taken before the call that
// hands them over, and not long before (the render thread takes one at every wake). A pair in
// another unit or on another clock lands seconds or years away.
TEST_F(SoundDeviceTest, TimingPairsAreRecentOnTheSteadyClock) {
    const int64_t oldestPairNs = 500000000;
    pollFor(300);
    for (int i = 0; i < 20; ++i) {
        const int64_t beforeNs = soundNowNs();
        TimingPair pair = {0, 0};
        double heardFrame = 0.0;
        ASSERT_TRUE(soundCoreCompare(beforeNs, &pair, &heardFrame)) << "call " << i;
        const int64_t afterNs = soundNowNs();
        EXPECT_LE(pair.ns, afterNs) << "call " << i;
        EXPECT_GE(pair.ns, beforeNs - oldestPairNs) << "call " << i;
        EXPECT_GT(pair.frame, 0) << "call " << i;
        Sleep(10);
    }
}

TEST_F(SoundDeviceTest, PositionFollowsWhatWasPlayedWithinOneDeviceBuffer) {
    std::vector<Poll> polls;
    std::vector<int16_t> audio;
    int64_t start = -1;
    for (int attempt = 0; attempt == 0 || ranDry(audio, start, INT64_MAX, attempt - 1); ++attempt) {
        polls = pollFor(800);
        audio = recorded();
        start = musicStart(audio);
    }
    expectSmooth(polls);
    ASSERT_GE(start, 0);
    int checked = 0;
    double mostAhead = -1e9, mostBehind = 1e9;
    for (const Poll& p : polls) {
        const int64_t played = p.recordedFrames - recordedAtStart - start;
        if (played <= 0) {
            continue;
        }
        const double aheadMs = p.positionMs - msOfFrames(played);
        mostAhead = std::max(mostAhead, aheadMs);
        mostBehind = std::min(mostBehind, aheadMs);
        ++checked;
    }
    EXPECT_GT(checked, 100);
    // The position keeps within one device block of what was heard, apart from what the server
    // holds, and is never behind what was heard.
    EXPECT_LE(mostAhead - mostBehind, deviceBufferMs);
    EXPECT_LE(mostAhead, deviceBufferMs + serverHoldMs);
    EXPECT_GE(mostBehind, -1.0);
    std::printf("position ahead of the recording: %.1f to %.1f ms\n", mostBehind, mostAhead);
}

struct SeekCase {
    const char* name;
    int targetMs;
    int expectedMs;    // the position read back at once
    int64_t fromFrame; // the source frame heard after the seek
};

void PrintTo(const SeekCase& seek, std::ostream* out) {
    *out << seek.name << " to " << seek.targetMs << " ms";
}

class SoundSeekTest : public SoundDeviceTest, public ::testing::WithParamInterface<SeekCase> {};

// The seek's music is looked for in the recording from where it stood at the seek: the first
// offset that carries the source from fromFrame for matchBlocks blocks.
TEST_P(SoundSeekTest, SeekMovesMusicAndPositionTogether) {
    const SeekCase& seek = GetParam();
    const int64_t count = compareBlock * matchBlocks;
    // Music runs on without a break from its start to at least the new music's end after the
    // recording's length at the seek: the old music lasts past the jump, the new for the rest of
    // the track from fromFrame.
    const int64_t musicAfterSeek = std::max<int64_t>(0, fixtureFrames - seek.fromFrame);
    int64_t recordedAtSeek = 0;
    Poll atSeek = {};
    std::vector<Poll> after;
    std::vector<int16_t> audio;
    int64_t start = -1;
    for (int attempt = 0;
         attempt == 0 || ranDry(audio, start, recordedAtSeek + musicAfterSeek, attempt - 1);
         ++attempt) {
        pollFor(300);
        recordedAtSeek = recordedFrames() - recordedAtStart;
        ASSERT_EQ(FSOUND_Stream_SetTime(stream, seek.targetMs), 1);
        atSeek = poll();
        after = pollFor(1000);
        audio = recorded();
        start = musicStart(audio);
    }
    EXPECT_EQ(atSeek.positionMs, seek.expectedMs);
    expectSmooth(after);
    EXPECT_GT(after.back().positionMs, seek.expectedMs + 100);
    const int64_t frames = static_cast<int64_t>(audio.size()) / 2;
    int64_t found = -1;
    for (int64_t at = recordedAtSeek;
         found < 0 && at < recordedAtSeek + seekSearchFrames && at + count <= frames; ++at) {
        // A short look first, the whole stretch only where that matches.
        if (rmsAgainstSource(audio, at, seek.fromFrame, 64) < sameMusicRms &&
            rmsAgainstSource(audio, at, seek.fromFrame, count) < sameMusicRms) {
            found = at;
        }
    }
    ASSERT_GE(found, 0) << "the source from frame " << seek.fromFrame
                        << " is not what the device played after the seek";
    // The music before the seek was the track's start, heard up to the jump.
    ASSERT_GE(start, 0);
    EXPECT_LT(start, recordedAtSeek);
    EXPECT_LT(rmsAgainstSource(audio, start, 0, compareBlock), sameMusicRms);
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

TEST_F(SoundDeviceTest, PositionKeepsAdvancingAfterTheTrackEnds) {
    const int trackMs = static_cast<int>(msOfFrames(fixtureFrames));
    ASSERT_EQ(FSOUND_Stream_SetTime(stream, trackMs - 100), 1);
    const std::vector<Poll> polls = pollFor(800);
    EXPECT_GT(polls.back().positionMs, trackMs + 200);
    expectSmooth(polls);
}

// The show's own order: on a system with a sound server, WASAPI opens first.
TEST(SoundOutputOrderTest, WasapiOpensFirstWhereAServerRuns) {
    if (environment("LF_EXPECT_NO_DEVICE") == "1") {
        GTEST_SKIP() << "no sound server in this run";
    }
    ASSERT_EQ(FSOUND_Init(fixtureRateHz, 32, 0), 1);
    EXPECT_STREQ(soundOutputName(), "wasapi");
    FSOUND_Close();
    EXPECT_STREQ(soundOutputName(), "");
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

// With no wave device (the runner gives Wine no sound server), or with data that is no MP3,
// the show's clock is the silent one, which runs in real time and seeks.
TEST(SoundSilentClockTest, NoDeviceOrNoTrackGivesTheSilentRealTimeClock) {
    const bool noDevice = environment("LF_EXPECT_NO_DEVICE") == "1";
    EXPECT_EQ(FSOUND_Init(fixtureRateHz, 32, 0), noDevice ? 0 : 1);
    const char noise[4096] = {1, 2, 3};
    EXPECT_EQ(FSOUND_Stream_Open(noise, streamMode, 0, sizeof noise), nullptr);
    EXPECT_EQ(FSOUND_Stream_PlayEx(FSOUND_FREE, nullptr, nullptr, 1), -1);
    ASSERT_EQ(FSOUND_Stream_SetTime(nullptr, -250), 1);
    const double startMs = nowMs();
    const int first = FSOUND_Stream_GetTime(nullptr);
    Sleep(200);
    const int second = FSOUND_Stream_GetTime(nullptr);
    const double passedMs = nowMs() - startMs;
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 20);
    EXPECT_GE(second, 190);
    EXPECT_LE(second, passedMs + 1.0);
    FSOUND_Close();
}

} // namespace
