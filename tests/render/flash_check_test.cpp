// The flash check on synthetic clips made here: full-frame and partial flashing at rates about
// the limit, red flashes that are not luminance flashes, fades and bright flicker that are not
// flashes; the report of a failing clip; the YUV4MPEG2 reader's layouts, ranges and damage.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "render/flash_check.h"
#include "render/flash_plot.h"
#include "render/y4m_read.h"

namespace {

// Small frames keep the clips quick: the field-of-view window is then 53 x 40 pixels, and a
// quarter of it 530 pixels; a quarter of the frame is 4800.
const int clipWidth = 160, clipHeight = 120, clipFps = 60;
const double clipSeconds = 3.0;

struct Rgb {
    uint8_t r, g, b;
};
const Rgb blackRgb = {0, 0, 0}, whiteRgb = {255, 255, 255};

// The colour a clip's flashing square (centred; the whole frame when side is 0) shows at t s;
// black around it.
using ColourAt = std::function<Rgb(double t)>;

ColourAt squareWave(double hz, Rgb on, Rgb off) {
    return [=](double t) { return static_cast<long>(t * 2 * hz) % 2 == 0 ? on : off; };
}

FlashCheck checkClip(int side, const ColourAt& colourAt) {
    FlashCheck check;
    startFlashCheck(&check, clipWidth, clipHeight);
    std::vector<uint8_t> rgb(clipWidth * clipHeight * 3);
    const int left = side == 0 ? 0 : (clipWidth - side) / 2;
    const int top = side == 0 ? 0 : (clipHeight - side) / 2;
    const int width = side == 0 ? clipWidth : side, height = side == 0 ? clipHeight : side;
    for (int i = 0; i < clipSeconds * clipFps; ++i) {
        const Rgb colour = colourAt(static_cast<double>(i) / clipFps);
        std::fill(rgb.begin(), rgb.end(), 0);
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < left + width; ++x) {
                uint8_t* pixel = &rgb[(y * clipWidth + x) * 3];
                pixel[0] = colour.r;
                pixel[1] = colour.g;
                pixel[2] = colour.b;
            }
        }
        checkFlashFrame(&check, rgb.data(), 3, clipWidth * 3, int64_t(i) * 1000000 / clipFps);
    }
    return check;
}

struct ClipCase {
    const char* name;
    int side;
    ColourAt colourAt;
    int general, red; // the worst second's flashes
    bool passes;
};

TEST(FlashCheck, SyntheticClipsPassOrFailByRateAreaAndColour) {
    const ClipCase cases[] = {
        {"black and white, full frame, 2 Hz", 0, squareWave(2, whiteRgb, blackRgb), 2, 0, true},
        {"black and white, full frame, 3 Hz: at the limit", 0, squareWave(3, whiteRgb, blackRgb), 3,
         0, true},
        {"black and white, full frame, 4 Hz", 0, squareWave(4, whiteRgb, blackRgb), 4, 0, false},
        {"a 22 x 22 square at 4 Hz: below a quarter of any window", 22,
         squareWave(4, whiteRgb, blackRgb), 0, 0, true},
        {"a 24 x 24 square at 4 Hz: over a quarter of a window, not of the frame", 24,
         squareWave(4, whiteRgb, blackRgb), 4, 0, false},
        // Luminance 0.097: under the 0.1 of a luminance transition; red value 146.
        {"saturated red (180, 0, 0) at 4 Hz: red, not luminance", 0,
         squareWave(4, Rgb{180, 0, 0}, blackRgb), 0, 4, false},
        // R / (R + G + B) 0.75 on the linear channels: not saturated, luminance 0.084.
        {"red-orange (120, 70, 0) at 4 Hz: neither", 0, squareWave(4, Rgb{120, 70, 0}, blackRgb), 0,
         0, true},
        // Luminance 1.0 and 0.85: a change of 0.15, but the darker state is not below 0.8.
        {"white and light grey at 5 Hz: both bright", 0,
         squareWave(5, whiteRgb, Rgb{237, 237, 237}), 0, 0, true},
        {"a fade up and down, 1 s each way", 0,
         [](double t) {
             const double phase = t - 2 * static_cast<long>(t / 2); // 0..2
             const auto level = static_cast<uint8_t>(255 * (phase < 1 ? phase : 2 - phase));
             return Rgb{level, level, level};
         },
         1, 0, true},
    };
    for (const ClipCase& clip : cases) {
        SCOPED_TRACE(clip.name);
        const FlashCheck check = checkClip(clip.side, clip.colourAt);
        const FlashSummary summary = summarizeFlashes(check);
        const FlashCount& worst = summary.worst;
        EXPECT_EQ(worst.general, clip.general);
        EXPECT_EQ(worst.red, clip.red);
        EXPECT_EQ(summary.passed, clip.passes);
        ASSERT_EQ(summary.seconds.size(), 3u);
        int mostGeneral = 0, mostRed = 0;
        for (const FlashCount& second : summary.seconds) {
            mostGeneral = std::max(mostGeneral, second.general);
            mostRed = std::max(mostRed, second.red);
        }
        EXPECT_EQ(mostGeneral, worst.general); // the worst second is among the seconds' lines
        EXPECT_EQ(mostRed, worst.red);
    }
}

TEST(FlashCheck, FramesStoredBottomUpOrWithAlphaCheckAsTheSame) {
    // A 24 x 24 square in the top-left corner flashing at 4 Hz over RGBA frames stored bottom
    // row first: flashing only when its rows and columns are read where they are.
    FlashCheck check;
    startFlashCheck(&check, clipWidth, clipHeight);
    std::vector<uint8_t> rgba(clipWidth * clipHeight * 4);
    for (int i = 0; i < clipSeconds * clipFps; ++i) {
        std::fill(rgba.begin(), rgba.end(), 0);
        const uint8_t level = static_cast<long>(i * 8 / clipFps) % 2 == 0 ? 255 : 0;
        for (int row = 0; row < 24; ++row) { // top rows: the last ones in memory
            uint8_t* line = &rgba[(clipHeight - 1 - row) * clipWidth * 4];
            for (int x = 0; x < 24 * 4; ++x) {
                line[x] = x % 4 == 3 ? 255 : level;
            }
        }
        checkFlashFrame(&check, &rgba[(clipHeight - 1) * clipWidth * 4], 4, -clipWidth * 4,
                        int64_t(i) * 1000000 / clipFps);
    }
    const FlashSummary summary = summarizeFlashes(check);
    EXPECT_EQ(summary.worst.general, 4);
    EXPECT_FALSE(summary.passed);
}

TEST(FlashCheck, ReportNamesEachSecondTheWorstSecondAndTheVerdict) {
    const FlashCheck check = checkClip(0, squareWave(4, whiteRgb, blackRgb));
    const FlashSummary summary = summarizeFlashes(check);
    const std::string report = flashReport(check, summary);
    // Frame 0 starts the clip, so the first transition is at frame 8 (0.133 s): the window from
    // frame 0 holds 7 transitions (3 flashes), the one from frame 1 (0.016 s) holds 8.
    EXPECT_EQ(summary.windows[0].general, 3);
    EXPECT_NE(report.find("180 frames of 160x120, 0.000 s to 2.983 s\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("53x40 window"), std::string::npos) << report;
    EXPECT_NE(report.find("     0        4    0        100.0 %      0.0 %\n"), std::string::npos)
        << report;
    EXPECT_NE(
        report.find("worst second: from 0.016 s, 4 general flashes, 0 red flashes (100.0 % and "
                    "0.0 % of the frame in one transition)\n"),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("verdict: fail (4 general flashes in the second from 0.016 s, more "
                          "than 3)\n"),
              std::string::npos)
        << report;
    const FlashCheck passing = checkClip(0, squareWave(2, whiteRgb, blackRgb));
    const std::string passed = flashReport(passing, summarizeFlashes(passing));
    EXPECT_NE(
        passed.find("worst second: from 0.016 s, 2 general flashes, 0 red flashes (100.0 % and "
                    "0.0 % of the frame in one transition)\nverdict: pass\n"),
        std::string::npos)
        << passed;
}

TEST(FlashCheck, PlotRisesAboveTheLimitWhereTheClipFails) {
    // The general line's colour appears above the limit's dashes for the 4 Hz clip, and
    // never for the 2 Hz one.
    auto brightAboveLimit = [](const FlashSummary& summary) {
        std::vector<uint8_t> rgb;
        drawFlashPlot(summary, &rgb);
        EXPECT_EQ(rgb.size(), size_t(flashPlotWidth) * flashPlotHeight * 3);
        // The limit: the row with the most of its dashes' colour.
        int limitRow = -1, mostDashes = 0;
        for (int y = 0; y < flashPlotHeight; ++y) {
            int dashes = 0;
            for (int x = 0; x < flashPlotWidth; ++x) {
                const uint8_t* pixel = &rgb[(y * flashPlotWidth + x) * 3];
                dashes += pixel[0] == 230 && pixel[1] == 140 && pixel[2] == 40 ? 1 : 0;
            }
            if (dashes > mostDashes) {
                limitRow = y;
                mostDashes = dashes;
            }
        }
        EXPECT_GT(mostDashes, flashPlotWidth / 4) << "no limit line";
        int bright = 0;
        for (int y = 0; y < limitRow; ++y) {
            for (int x = 40; x < flashPlotWidth; ++x) {
                bright += rgb[(y * flashPlotWidth + x) * 3 + 2] == 200 ? 1 : 0;
            }
        }
        return bright;
    };
    EXPECT_GT(brightAboveLimit(summarizeFlashes(checkClip(0, squareWave(4, whiteRgb, blackRgb)))),
              0);
    EXPECT_EQ(brightAboveLimit(summarizeFlashes(checkClip(0, squareWave(2, whiteRgb, blackRgb)))),
              0);
}

// A stream written to a temporary file and opened for reading.
FILE* streamOf(const std::string& bytes) {
    FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

TEST(Y4mRead, LayoutsAndRangesBecomeTheSameColours) {
    // One 2 x 2 frame: black, white, red and grey in BT.601, limited 4:2:0 (each pixel its own
    // chroma impossible, so the chroma sample is red's for all: only luma differs) and full
    // 4:4:4, and mono.
    struct StreamCase {
        const char* name;
        std::string stream;
        std::vector<int> rgb; // expected, within 2
    };
    const StreamCase cases[] = {
        {"4:4:4 full range",
         std::string("YUV4MPEG2 W2 H2 F25:1 Ip C444 XCOLORRANGE=FULL\nFRAME\n") +
             std::string("\x00\xff\x4c\x80", 4) + std::string("\x80\x80\x55\x80", 4) +
             std::string("\x80\x80\xff\x80", 4),
         {0, 0, 0, 255, 255, 255, 254, 0, 0, 128, 128, 128}},
        {"4:2:0 limited range (the default), red chroma",
         std::string("YUV4MPEG2 W2 H2 F25:1\nFRAME\n") + std::string("\x51\x51\x51\x51", 4) +
             std::string("\x5a\xf0", 2),
         {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}},
        {"mono, limited",
         std::string("YUV4MPEG2 W2 H2 F25:1 Cmono\nFRAME\n\x10\xeb\x10\xeb"),
         {0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255}},
    };
    for (const StreamCase& stream : cases) {
        SCOPED_TRACE(stream.name);
        FILE* file = streamOf(stream.stream);
        Y4mInput input;
        ASSERT_EQ(openY4mInput(file, &input).status, renderDone);
        EXPECT_EQ(input.width, 2);
        EXPECT_EQ(y4mFrameTimeUs(input, 3), 120000);
        std::vector<uint8_t> rgb;
        bool got = false;
        const RenderOutcome read = readY4mFrameRgb(&input, &rgb, &got);
        ASSERT_EQ(read.status, renderDone) << read.message;
        ASSERT_TRUE(got);
        for (size_t i = 0; i < stream.rgb.size(); ++i) {
            EXPECT_NEAR(rgb[i], stream.rgb[i], 2) << "byte " << i;
        }
        EXPECT_EQ(readY4mFrameRgb(&input, &rgb, &got).status, renderDone);
        EXPECT_FALSE(got); // the end, where the frame ended
        std::fclose(file);
    }
}

TEST(Y4mRead, DamagedStreamsFailSayingWhat) {
    const struct {
        std::string stream;
        const char* message;
    } cases[] = {
        {"RIFF....", "not a YUV4MPEG2 stream"},
        {"YUV4MPEG2 W2 F25:1\n", "lacks its size"},
        {"YUV4MPEG2 W2 H2 F0:1\n", "frame rate F0:1"},
        {"YUV4MPEG2 W99999 H2 F25:1\n", "size W99999"},
        {"YUV4MPEG2 W2 H2 F25:1 C420p10\n", "chroma layout C420p10"},
        {"YUV4MPEG2 W2 H2 F25:1 C444\nFRAME\n123456789012FRAME\n12345", "frame 2 of the stream is "
                                                                        "cut short"},
        {"YUV4MPEG2 W2 H2 F25:1 C444\nFRAMX\n123456789012", "frame 1 of the stream does not"},
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.message);
        FILE* file = streamOf(damaged.stream);
        Y4mInput input;
        RenderOutcome outcome = openY4mInput(file, &input);
        std::vector<uint8_t> rgb;
        for (bool got = true; outcome.status == renderDone && got;) {
            outcome = readY4mFrameRgb(&input, &rgb, &got);
        }
        EXPECT_EQ(outcome.status, renderFailed);
        EXPECT_NE(outcome.message.find(damaged.message), std::string::npos) << outcome.message;
        std::fclose(file);
    }
}

} // namespace
