// The sound core over a decoder that decodes ahead in the background and has not always reached
// the frames asked for (the page's decoder): the stream waits there, silent, with its clock held,
// and goes on from that very frame once the decoder is there; a seek into frames not decoded yet
// is heard from its target. Over a decoder and an output of the test's own, pulled by the test
// in real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "media/music.h"
#include "platform/sound/core/sound_core.h"
#include "platform/sound/core/sound_device.h"
#include "platform/sound/core/track_decoder.h"
#include "platform/sound/sound.h"

namespace {

const int rateHz = mixingRateHz;
const int64_t trackFrames = 10 * rateHz;
const int pullFrames = 1024;

// The track's left sample at a frame: a ramp that tells every frame of a stretch apart.
int16_t rampSample(int64_t frame) {
    return static_cast<int16_t>(frame % 30000 + 1);
}

// The decoder has decoded [0, decodedUpTo) and [decodedFrom, end).
int64_t decodedUpTo = 0;
int64_t decodedFrom = trackFrames;

bool decoded(int64_t from, int64_t to) {
    return to <= decodedUpTo || from >= decodedFrom;
}

// Every frame pulled so far, heard the moment it is pulled.
int64_t pulledFrames = 0;

bool openTestOutput(int) {
    pulledFrames = 0;
    return true;
}

void closeTestOutput() {}

void reportTestOutput() {
    soundCoreReport(pulledFrames, steadyNowNs());
}

const SoundDevice testOutput = {"test", openTestOutput, nullptr, closeTestOutput, reportTestOutput};

// Pulls one chunk, paced to the mixing rate; returns its left samples.
std::vector<int16_t> pullLeft() {
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t{pullFrames} * 1000000 / rateHz));
    std::vector<int16_t> out(static_cast<size_t>(pullFrames) * 2);
    soundCorePull(out.data(), pullFrames);
    pulledFrames += pullFrames;
    std::vector<int16_t> left(static_cast<size_t>(pullFrames));
    for (int i = 0; i < pullFrames; ++i) {
        left[static_cast<size_t>(i)] = out[static_cast<size_t>(2 * i)];
    }
    return left;
}

bool silent(const std::vector<int16_t>& samples) {
    for (int16_t sample : samples) {
        if (sample != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

struct TrackDecoder {
    int64_t next;
};

TrackDecoder* openTrackDecoder(const unsigned char*, int64_t, int, bool) {
    return new TrackDecoder{0};
}

void closeTrackDecoder(TrackDecoder* decoder) {
    delete decoder;
}

int64_t trackDecoderLength(const TrackDecoder*) {
    return trackFrames;
}

bool seekTrackDecoder(TrackDecoder* decoder, int64_t frame) {
    decoder->next = frame;
    return true;
}

int readTrackDecoder(TrackDecoder* decoder, int16_t* out, int frames) {
    const int64_t count = std::min<int64_t>(frames, trackFrames - decoder->next);
    if (count > 0 && !decoded(decoder->next, decoder->next + count)) {
        return -1;
    }
    for (int64_t i = 0; i < count; ++i) {
        out[2 * i] = rampSample(decoder->next + i);
        out[2 * i + 1] = 0;
    }
    decoder->next += count;
    return static_cast<int>(count);
}

const SoundDevice* const soundDeviceOrder[] = {&testOutput};
const int soundDeviceCount = 1;

class SoundCoreWait : public ::testing::Test {
  protected:
    void SetUp() override {
        decodedUpTo = rateHz;
        decodedFrom = trackFrames;
        ASSERT_TRUE(soundCoreInitOn(&testOutput, rateHz, 4));
        static const char image[] = "track";
        stream = FSOUND_Stream_Open(image, FSOUND_LOADMEMORY, 0, sizeof image);
        ASSERT_NE(stream, nullptr);
        ASSERT_GE(FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0), 0);
    }
    void TearDown() override {
        FSOUND_Close();
    }

    FSOUND_STREAM* stream = nullptr;
};

TEST_F(SoundCoreWait, SeekIntoFramesNotDecodedWaitsThereAndIsHeardFromItsTarget) {
    EXPECT_EQ(pullLeft()[0], rampSample(0));
    const int targetMs = 5000;
    const int64_t target = int64_t{targetMs} * rateHz / 1000;
    FSOUND_Stream_SetTime(stream, targetMs);
    // Not decoded yet: silence, heard, and the clock holds at the target meanwhile.
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(silent(pullLeft())) << "pull " << i;
        EXPECT_EQ(FSOUND_Stream_GetTime(stream), targetMs) << "pull " << i;
    }
    decodedFrom = target;
    const std::vector<int16_t> resumed = pullLeft();
    for (int i = 0; i < pullFrames; ++i) {
        ASSERT_EQ(resumed[static_cast<size_t>(i)], rampSample(target + i)) << "frame " << i;
    }
    // Heard from the target on, the clock runs from there.
    int lastMs = targetMs;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(pullLeft()[0], rampSample(target + int64_t{i + 1} * pullFrames));
        lastMs = FSOUND_Stream_GetTime(stream);
    }
    EXPECT_GT(lastMs, targetMs);
    EXPECT_LE(lastMs, targetMs + 9 * pullFrames * 1000 / rateHz + 1);
}

TEST_F(SoundCoreWait, DecoderBehindThePlayHoldsTheClockAndLosesNoFrame) {
    // Playing through the decoded second, then waiting at its end.
    int64_t played = 0;
    while (played + pullFrames <= decodedUpTo) {
        EXPECT_EQ(pullLeft()[0], rampSample(played));
        played += pullFrames;
    }
    const std::vector<int16_t> waiting = pullLeft();
    EXPECT_TRUE(silent(waiting));
    const int heldMs = static_cast<int>(played * 1000 / rateHz);
    int clockMs = 0;
    for (int i = 0; i < 6; ++i) {
        pullLeft();
        clockMs = FSOUND_Stream_GetTime(stream);
        EXPECT_LE(clockMs, heldMs + 1) << "pull " << i;
    }
    EXPECT_GE(clockMs, heldMs - 1);
    // The decoder catches up: the music goes on from the frame it stopped at.
    decodedUpTo = trackFrames;
    const std::vector<int16_t> resumed = pullLeft();
    for (int i = 0; i < pullFrames; ++i) {
        ASSERT_EQ(resumed[static_cast<size_t>(i)], rampSample(played + i)) << "frame " << i;
    }
}
