// The renderer's frame clock: how many frames a range has and the whole millisecond each one
// shows, at frame rates that divide 1000 and at ones that do not (the default 60 among them).
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "render/frame_clock.h"

namespace {

struct ClockCase {
    int32_t fromMs, toMs;
    int fps;
    int64_t frames;
    std::vector<std::pair<int64_t, int32_t>> shown; // frame index and the time it shows
};

TEST(FrameClockTest, FramesShowWholeMillisecondsRoundedDownUpToTheRangesEnd) {
    const ClockCase cases[] = {
        // 1000 / 60 = 16.67 ms: each time is rounded down, none runs ahead of its frame.
        {0, 1000, 60, 61, {{0, 0}, {1, 16}, {2, 33}, {3, 50}, {59, 983}, {60, 1000}}},
        {0, 15, 60, 1, {{0, 0}}},
        {0, 16, 60, 2, {{1, 16}}},
        {9950, 10050, 60, 7, {{5, 10033}, {6, 10050}}},
        // The whole show at the default rate and at 30: the last frame is the show's end.
        {0, 98000, 60, 5881, {{5879, 97983}, {5880, 98000}}},
        {0, 98000, 30, 2941, {{2939, 97966}, {2940, 98000}}},
        {0, 1000, 7, 8, {{1, 142}, {3, 428}, {6, 857}, {7, 1000}}},
        {7000, 31000, 1, 25, {{24, 31000}}},
        {5, 5, 1000, 1, {{0, 5}}},
        {0, 3, 1000, 4, {{3, 3}}},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fromMs << " to " << c.toMs << " at " << c.fps);
        const int64_t frames = rangeFrameCount(c.fromMs, c.toMs, c.fps);
        EXPECT_EQ(frames, c.frames);
        for (const auto& [index, ms] : c.shown) {
            EXPECT_EQ(rangeFrameMs(c.fromMs, index, c.fps), ms) << "frame " << index;
        }
        // The last frame is within the range, the one after it would not be, and the times
        // never go back.
        EXPECT_LE(rangeFrameMs(c.fromMs, frames - 1, c.fps), c.toMs);
        EXPECT_GT(rangeFrameMs(c.fromMs, frames, c.fps), c.toMs);
        for (int64_t i = 1; i < frames; ++i) {
            ASSERT_GT(rangeFrameMs(c.fromMs, i, c.fps), rangeFrameMs(c.fromMs, i - 1, c.fps));
        }
    }
}

} // namespace
