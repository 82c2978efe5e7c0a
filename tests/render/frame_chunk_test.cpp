// Chunks of a range: their bounds against the range, the runs of frames a directory still
// lacks, and which frame files count as complete.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/pngtex/png_write.h"
#include "render/frame_chunk.h"
#include "tests/support/processes.h"

namespace {

// Tests chunk arithmetic with tables of cases, and the completeness check with real files in a
// scratch directory. The first three tests touch no disk: chooseChunk cuts a chunk to the range,
// missingRuns asks a predicate about frames, and frameFileName turns a number into a name. The
// FrameFileTest tests write files under the names frameFileName gives, then pass frameComplete a
// sink with the same directory and a size of 7x5. The files must therefore be in place before the
// check runs.
TEST(FrameChunkTest, ChunksAreCutToTheRangeAndEmptyOnesRefused) {
    struct Case {
        int64_t first, last, count;
        bool ok;
        int64_t wantLast;
        // A piece of the message, looked for only when ok is false; wantLast counts only when ok
        // is true.
        const char* error;
    };
    const Case cases[] = {
        {0, 119, 481, true, 119, ""},
        {360, 1000000, 481, true, 480, ""}, // a fixed-length last chunk ends with the range
        {480, 480, 481, true, 480, ""},     // the last frame alone
        {0, 0, 1, true, 0, ""},
        {481, 600, 481, false, 0, "past the range, whose frames are 0 to 480"},
        {10, 9, 481, false, 0, "--first-frame 10 is after --last-frame 9"},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a call that reports success without filling the chunk fails
        // below.
        FrameSpan chunk = {-1, -1};
        const RenderOutcome chosen = chooseChunk(c.first, c.last, c.count, &chunk);
        const std::string label = std::to_string(c.first) + ".." + std::to_string(c.last);
        if (c.ok) {
            ASSERT_EQ(chosen.status, renderDone) << label << ": " << chosen.message;
            EXPECT_EQ(chunk.first, c.first) << label;
            EXPECT_EQ(chunk.last, c.wantLast) << label;
        } else {
            EXPECT_EQ(chosen.status, renderUsageError) << label;
            EXPECT_NE(chosen.message.find(c.error), std::string::npos) << chosen.message;
        }
    }
}

TEST(FrameChunkTest, MissingFramesComeAsMaximalRunsInOrder) {
    struct Case {
        std::set<int64_t> complete;
        // First and last frame of each run, both included: a single missing frame 11 is {11, 11}.
        std::vector<std::pair<int64_t, int64_t>> runs;
    };
    const FrameSpan chunk = {10, 19};
    const Case cases[] = {
        {{}, {{10, 19}}},
        {{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {}},
        // A chunk killed half-way: the frames before the kill are kept.
        {{10, 11, 12, 13}, {{14, 19}}},
        {{10, 12, 13, 19}, {{11, 11}, {14, 18}}},
        // Frames outside the chunk (another chunk's) do not matter.
        {{9, 20}, {{10, 19}}},
    };
    for (const Case& c : cases) {
        // The predicate answers from the set alone. With 10, 12, 13 and 19 complete, 11 stands
        // alone and 14 to 18 join into one run.
        const std::vector<FrameSpan> runs =
            missingRuns(chunk, [&](int64_t frame) { return c.complete.count(frame) > 0; });
        // Comparing whole vectors of pairs checks the number of runs, their order and both ends at
        // once.
        std::vector<std::pair<int64_t, int64_t>> got;
        for (const FrameSpan& run : runs) {
            got.emplace_back(run.first, run.last);
        }
        EXPECT_EQ(got, c.runs) << c.complete.size() << " frames complete";
    }
}

// Five digits are a minimum width: 480 is padded with zeros, while 1234567 keeps its seven digits.
TEST(FrameChunkTest, FrameNamesCarryTheFrameNumber) {
    EXPECT_EQ(frameFileName(0), "frame-00000.png");
    EXPECT_EQ(frameFileName(480), "frame-00480.png");
    EXPECT_EQ(frameFileName(1234567), "frame-1234567.png");
}

class FrameFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = makeScratchDir("lf-frame-chunk-test");
        // A fatal failure here keeps the test body from running, so no frame path is built on an
        // empty directory name.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        removeTree(dir);
    }
    void writeFrame(int64_t frame, int width, int height) {
        // Three bytes a pixel, so 7x5 takes 105; the cast makes the whole product a size_t.
        const std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 40);
        std::string error;
        ASSERT_TRUE(pngWriteRgb((dir + "/" + frameFileName(frame)).c_str(), width, height,
                                rgb.data(), &error))
            << error;
    }
    void writeBytes(int64_t frame, const std::string& bytes) {
        FILE* file = std::fopen((dir + "/" + frameFileName(frame)).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // The length comes from the string, so zero bytes inside it, as in the 16-byte PNG
        // beginning for frame 2, are written too.
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::string dir;
};

TEST_F(FrameFileTest, AFrameOfTheChunksSizeIsCompleteAndOtherFilesAreDrawnAgain) {
    writeFrame(0, 7, 5);
    writeBytes(1, "not a picture");
    // What a PNG writer cut short before its header's sizes would leave.
    writeBytes(2, std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    const FrameSink sink{pngFilesSink, nullptr, dir, 7, 5, nullptr};
    const bool want[] = {true, false, false, false}; // frame 3 is not there
    for (int64_t frame = 0; frame < 4; ++frame) {
        // Starts as the opposite of the wanted answer, so frameComplete has to set it in both
        // directions.
        bool complete = !want[frame];
        const RenderOutcome checked = frameComplete(sink, frame, &complete);
        // A missing or unreadable frame is an answer of "not complete", not an error: the status
        // stays renderDone for all four.
        ASSERT_EQ(checked.status, renderDone) << frame << ": " << checked.message;
        EXPECT_EQ(complete, want[frame]) << "frame " << frame;
    }
    int width = 0, height = 0;
    ASSERT_TRUE(pngFileSize(dir + "/" + frameFileName(0), &width, &height));
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 5);
}

TEST_F(FrameFileTest, AFrameOfAnotherSizeIsAFailureNotOverwritten) {
    // A valid picture one column wider than the sink's 7x5.
    writeFrame(4, 8, 5);
    const FrameSink sink{pngFilesSink, nullptr, dir, 7, 5, nullptr};
    bool complete = false;
    const RenderOutcome checked = frameComplete(sink, 4, &complete);
    EXPECT_EQ(checked.status, renderFailed);
    EXPECT_NE(checked.message.find("frame-00004.png is 8x5, not 7x5"), std::string::npos)
        << checked.message;
    // Nothing is drawn, so no GL context is needed to see the chunk refused.
    const RangePlan range = {0, 60, 10, 0, 1, false};
    // Frames 0 to 9 include the odd-sized frame 4, so the chunk must fail even though the other
    // nine are missing and could be drawn.
    const RenderOutcome rendered = renderPngChunk(range, FrameSpan{0, 9}, sink, nullptr);
    EXPECT_EQ(rendered.status, renderFailed);
    int width = 0, height = 0;
    ASSERT_TRUE(pngFileSize(dir + "/" + frameFileName(4), &width, &height));
    // Still 8 wide: a redraw at the sink's size would have made it 7.
    EXPECT_EQ(width, 8);
}

} // namespace
