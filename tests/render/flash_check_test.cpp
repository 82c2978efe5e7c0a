// The flash check on synthetic clips made here: flashes counted by the area that flashes over
// the second (squares out of phase, a fast bar, the 25 % edge in one window and split, the
// 3.5 Hz convention, red), stripes still and moving; the report of a failing clip; the plot;
// the YUV4MPEG2 reader's layouts, ranges and damage.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "render/flash_check.h"
#include "render/flash_plot.h"
#include "render/y4m_read.h"

namespace {

// Small frames keep the clips quick: the field-of-view window is then 53 x 40 pixels (2120),
// and a quarter of it 530 pixels; a quarter of the frame is 4800, two fifths 7680.
const int clipWidth = 160, clipHeight = 120, clipFps = 60;
const int clipFrames = 2 * clipFps;

struct Rgb {
    uint8_t r, g, b;
};
const Rgb blackRgb = {0, 0, 0}, whiteRgb = {255, 255, 255};

using Frame = std::vector<uint8_t>; // clipWidth x clipHeight RGB, top row first
// Draws frame i of a clip over black.
using Painter = std::function<void(int i, Frame* rgb)>;

void fillRect(Frame* rgb, int left, int top, int width, int height, Rgb colour) {
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            uint8_t* pixel = &(*rgb)[(static_cast<size_t>(y) * clipWidth + x) * 3];
            pixel[0] = colour.r;
            pixel[1] = colour.g;
            pixel[2] = colour.b;
        }
    }
}

// Whether a square wave of hz is in its first half at frame i (shifted by lag frames).
bool onAt(double hz, int i, int lag = 0) {
    return static_cast<long>((i + lag) * 2 * hz / clipFps) % 2 == 0;
}

// Rectangles (x, y, width, height) flashing between on and black at hz, in step.
Painter flashing(double hz, std::vector<std::vector<int>> rects, Rgb on = whiteRgb) {
    return [=](int i, Frame* rgb) {
        if (onAt(hz, i)) {
            for (const std::vector<int>& r : rects) {
                fillRect(rgb, r[0], r[1], r[2], r[3], on);
            }
        }
    };
}

Painter fullFrame(double hz, Rgb on = whiteRgb, Rgb off = blackRgb) {
    return [=](int i, Frame* rgb) {
        fillRect(rgb, 0, 0, clipWidth, clipHeight, onAt(hz, i) ? on : off);
    };
}

// Stripes across columns left .. left + width (every row), each stripeWidth pixels, light
// first, moved right by one pixel every shiftEvery frames (never when 0).
Painter grating(int left, int width, int stripeWidth, int shiftEvery, Rgb light = whiteRgb,
                Rgb dark = blackRgb) {
    return [=](int i, Frame* rgb) {
        const int shift = shiftEvery > 0 ? i / shiftEvery : 0;
        for (int x = left; x < left + width; ++x) {
            const bool isLight =
                ((x - left - shift) % (2 * stripeWidth) + 2 * stripeWidth) % (2 * stripeWidth) <
                stripeWidth;
            fillRect(rgb, x, 0, 1, clipHeight, isLight ? light : dark);
        }
    };
}

// Any still picture given as a light-or-dark rule on (x, y).
Painter stillPicture(std::function<bool(int x, int y)> light) {
    return [=](int, Frame* rgb) {
        for (int y = 0; y < clipHeight; ++y) {
            for (int x = 0; x < clipWidth; ++x) {
                if (light(x, y)) {
                    fillRect(rgb, x, y, 1, 1, whiteRgb);
                }
            }
        }
    };
}

FlashCheck checkClip(const Painter& paint, int frames = clipFrames) {
    FlashCheck check;
    startFlashCheck(&check, clipWidth, clipHeight);
    Frame rgb(static_cast<size_t>(clipWidth) * clipHeight * 3);
    for (int i = 0; i < frames; ++i) {
        std::fill(rgb.begin(), rgb.end(), 0);
        paint(i, &rgb);
        checkFlashFrame(&check, rgb.data(), 3, clipWidth * 3, int64_t(i) * 1000000 / clipFps);
    }
    return check;
}

// The most of a kind's flashing share of a window over the clip's seconds, in percent.
double mostWindowPercent(const FlashCheck& check, bool red) {
    double most = 0;
    for (const FlashFrame& frame : check.frames) {
        most = std::max(most, 100.0 * windowShare(check, red ? frame.red : frame.general));
    }
    return most;
}

struct ClipCase {
    const char* name;
    Painter paint;
    bool generalFails, redFails, patternFails;
    double generalWindowPercent; // the most of a window flashing, when given (>= 0)
};

TEST(FlashCheck, SyntheticClipsPassOrFailByAreaOverTheSecondRateColourAndStripes) {
    // Two squares of 20 x 21 (19.8 % of a window each) in one window, flashing at 5 Hz three
    // frames apart: never in step, together 39.6 %.
    const Painter outOfPhase = [](int i, Frame* rgb) {
        if (onAt(5, i)) {
            fillRect(rgb, 55, 50, 20, 21, whiteRgb);
        }
        if (onAt(5, i, 3)) {
            fillRect(rgb, 80, 50, 20, 21, whiteRgb);
        }
    };
    // A full-height bar 24 wide stepping 8 pixels a frame round the frame: each pixel rises and
    // falls three times a second, 6 transitions; 16 columns (640 pixels of a window) change in
    // every frame.
    const Painter fastBar = [](int i, Frame* rgb) {
        for (int x = 0; x < 24; ++x) {
            fillRect(rgb, (i * 8 + x) % clipWidth, 0, 1, clipHeight, whiteRgb);
        }
    };
    // Light and dark stripes across the frame, of these widths in turn: many edges, but no
    // six pairs in a row of a like width.
    const Painter unevenStripes = [](int, Frame* rgb) {
        const int widths[] = {2, 11, 4, 17, 3, 9, 20, 5, 13, 2, 16, 7, 1, 12};
        bool light = true;
        for (int x = 0, i = 0; x < clipWidth; x += widths[i % 14], ++i, light = !light) {
            if (light) {
                fillRect(rgb, x, 0, std::min(widths[i % 14], clipWidth - x), clipHeight, whiteRgb);
            }
        }
    };
    const ClipCase cases[] = {
        {"full frame, 3 Hz: six transitions a second", fullFrame(3), false, false, false, 0},
        {"full frame, 3.5 Hz: seven transitions, a fourth flash begun", fullFrame(3.5), true, false,
         false, 100},
        {"a 22 x 22 square at 4 Hz: 22.8 % of a window", flashing(4, {{69, 49, 22, 22}}), false,
         false, false, 22.8},
        {"a 24 x 24 square at 4 Hz: over a quarter of a window, not of the frame",
         flashing(4, {{68, 48, 24, 24}}), true, false, false, 27.2},
        {"two squares of one window flashing out of phase", outOfPhase, true, false, false, 39.6},
        {"one of those squares alone", flashing(5, {{55, 50, 20, 21}}), false, false, false, 19.8},
        {"a fast bar: much of the frame changes each frame, no pixel flashes", fastBar, false,
         false, false, 0},
        {"530 pixels of one window at 5 Hz: 25 % exactly", flashing(5, {{50, 40, 53, 10}}), false,
         false, false, 25.0},
        {"531 pixels of one window", flashing(5, {{50, 40, 53, 10}, {50, 50, 1, 1}}), true, false,
         false, 25.05},
        {"265 and 265 pixels, two regions of one window",
         flashing(5, {{50, 40, 53, 5}, {50, 70, 53, 5}}), false, false, false, 25.0},
        {"265 and 266 pixels, two regions of one window",
         flashing(5, {{50, 40, 53, 5}, {50, 70, 53, 5}, {50, 75, 1, 1}}), true, false, false,
         25.05},
        // Luminance 0.097: under the 0.1 of a luminance transition; red value 146.
        {"saturated red (180, 0, 0) at 4 Hz: red, not luminance", fullFrame(4, Rgb{180, 0, 0}),
         false, true, false, 0},
        // R / (R + G + B) 0.75 on the linear channels: not saturated, luminance 0.084.
        {"red-orange (120, 70, 0) at 4 Hz: neither", fullFrame(4, Rgb{120, 70, 0}), false, false,
         false, 0},
        // Luminance 0.127 and 0.242, 0.115 apart; 0.127 and 0.205, 0.078 apart.
        {"grey 100 and 135 at 4 Hz", fullFrame(4, Rgb{135, 135, 135}, Rgb{100, 100, 100}), true,
         false, false, 100},
        {"grey 100 and 125 at 4 Hz: under the step",
         fullFrame(4, Rgb{125, 125, 125}, Rgb{100, 100, 100}), false, false, false, 0},
        // Luminance 1.0 and 0.85: a change of 0.15, but the darker state is not below 0.8.
        {"white and light grey at 5 Hz: both bright", fullFrame(5, whiteRgb, Rgb{237, 237, 237}),
         false, false, false, 0},
        {"a fade up and down, 1 s each way",
         [](int i, Frame* rgb) {
             const double phase = (i % (2 * clipFps)) / double(clipFps); // 0..2
             const auto level = static_cast<uint8_t>(255 * (phase < 1 ? phase : 2 - phase));
             fillRect(rgb, 0, 0, clipWidth, clipHeight, Rgb{level, level, level});
         },
         false, false, false, 0},
        // Stripes: 4-pixel stripes, 6 pairs and more.
        {"still stripes, 10 pairs over half the frame", grating(40, 80, 4, 0), false, false, true,
         -1},
        {"still stripes, 6 pairs over 82 % of the frame", grating(0, 156, 13, 0), false, false,
         true, -1},
        {"still stripes, 5 pairs over the whole frame", grating(0, 160, 16, 0), false, false, false,
         -1},
        {"still stripes, 6 pairs over 28 % of the frame: under the 40 % of still ones",
         grating(56, 48, 4, 0), false, false, false, -1},
        {"the same stripes moving a pixel every 4 frames: over the 25 % of moving ones",
         grating(56, 48, 4, 4), false, false, true, -1},
        {"still stripes of grey 100 and 110: too little contrast",
         grating(0, 160, 4, 0, Rgb{110, 110, 110}, Rgb{100, 100, 100}), false, false, false, -1},
        {"still stripes of grey 100 and 135: enough contrast",
         grating(0, 160, 4, 0, Rgb{135, 135, 135}, Rgb{100, 100, 100}), false, false, true, -1},
        {"still stripes of white and light grey: the darker not below 0.8",
         grating(0, 160, 4, 0, whiteRgb, Rgb{237, 237, 237}), false, false, false, -1},
        {"still stripes of uneven widths: no run of like pairs", unevenStripes, false, false, false,
         -1},
        {"a still checkerboard of 8-pixel squares",
         stillPicture([](int x, int y) { return (x / 8 + y / 8) % 2 == 0; }), false, false, true,
         -1},
        {"still diagonal stripes", stillPicture([](int x, int y) { return (x + y) / 6 % 2 == 0; }),
         false, false, true, -1},
        {"still level stripes (found down the columns)",
         stillPicture([](int, int y) { return y / 5 % 2 == 0; }), false, false, true, -1},
    };
    for (const ClipCase& clip : cases) {
        SCOPED_TRACE(clip.name);
        const FlashCheck check = checkClip(clip.paint);
        const FlashSummary summary = summarizeFlashes(check);
        bool generalFails = false, redFails = false, patternFails = false;
        for (const FlashFrame& frame : check.frames) {
            generalFails = generalFails || frame.general.fails;
            redFails = redFails || frame.red.fails;
            patternFails = patternFails || frame.pattern.fails;
        }
        EXPECT_EQ(generalFails, clip.generalFails);
        EXPECT_EQ(redFails, clip.redFails);
        EXPECT_EQ(patternFails, clip.patternFails);
        EXPECT_EQ(summary.flashesPassed, !clip.generalFails && !clip.redFails);
        EXPECT_EQ(summary.patternsPassed, !clip.patternFails);
        EXPECT_EQ(summary.passed, summary.flashesPassed && summary.patternsPassed);
        if (clip.generalWindowPercent >= 0) {
            EXPECT_NEAR(mostWindowPercent(check, false), clip.generalWindowPercent, 0.05);
        }
        ASSERT_EQ(summary.seconds.size(), 2u);
    }
}

TEST(FlashCheck, FramesStoredBottomUpOrWithAlphaCheckAsTheSame) {
    // A 24 x 24 square in the top-left corner flashing at 4 Hz over RGBA frames stored bottom
    // row first: its region is where it is only when rows and columns are read so.
    FlashCheck check;
    startFlashCheck(&check, clipWidth, clipHeight);
    std::vector<uint8_t> rgba(clipWidth * clipHeight * 4);
    for (int i = 0; i < clipFrames; ++i) {
        std::fill(rgba.begin(), rgba.end(), 0);
        const uint8_t level = onAt(4, i) ? 255 : 0;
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
    EXPECT_FALSE(summary.flashesPassed);
    const FlashRegion region = check.frames[summary.worstFlash].general.region;
    EXPECT_EQ(region.x, 0);
    EXPECT_EQ(region.y, 0);
    EXPECT_EQ(region.width, 24);
    EXPECT_EQ(region.height, 24);
}

TEST(FlashCheck, ReportGivesEachSecondTheWorstSecondItsRegionAndFramesAndTheVerdicts) {
    // The squares out of phase: square A's seventh transition is in frame 42, B's in 39, so the
    // second from frame 0 to 42 is the first where both flash.
    const FlashCheck check = checkClip([](int i, Frame* rgb) {
        if (onAt(5, i)) {
            fillRect(rgb, 55, 50, 20, 21, whiteRgb);
        }
        if (onAt(5, i, 3)) {
            fillRect(rgb, 80, 50, 20, 21, whiteRgb);
        }
    });
    const FlashSummary summary = summarizeFlashes(check);
    const std::string report = flashReport(check, summary);
    EXPECT_NE(report.find("120 frames of 160x120, 0.000 s to 1.983 s\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("53x40 window"), std::string::npos) << report;
    EXPECT_NE(report.find("\n     0          39.6 %  4.4 %       0.0 %  0.0 %    0.0 %  fails\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\nworst second: from 0.000 s to 0.700 s (frames 0 to 42): general "
                          "39.6 % of the window at (x 47, y 31), 4.4 % of the frame (840 "
                          "pixels), in (x 55, y 50, 45 x 21); red 0.0 %"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\nflashes: fail (general 39.6 % of the window or frame flashes more "
                          "than 3 times in the second from 0.000 s, over 25 %)\npatterns: "
                          "pass\nverdict: fail ("),
              std::string::npos)
        << report;

    const FlashCheck stripes = checkClip(grating(40, 80, 4, 0), 3);
    const std::string striped = flashReport(stripes, summarizeFlashes(stripes));
    // Marked from the first edge (x 40) to the last (x 116), every row.
    EXPECT_NE(striped.find("\nworst pattern: frame 0 at 0.000 s: 48.1 % of the frame, still, in "
                           "(x 40, y 0, 77 x 120)\n"),
              std::string::npos)
        << striped;
    EXPECT_NE(striped.find("\nflashes: pass\npatterns: fail (still stripes over 48.1 % of the "
                           "frame at 0.000 s, over 40 %)\nverdict: fail (still stripes"),
              std::string::npos)
        << striped;
    const FlashCheck passing = checkClip(fullFrame(2));
    const std::string passed = flashReport(passing, summarizeFlashes(passing));
    EXPECT_NE(passed.find("\nflashes: pass\npatterns: pass\nverdict: pass\n"), std::string::npos)
        << passed;
}

TEST(FlashCheck, PlotRisesAboveTheLimitWhereTheClipFails) {
    // Over the 25 % limit's dashes: the general line's colour for the 4 Hz clip, the stripes'
    // for a still grating, neither for the 2 Hz clip.
    auto aboveLimit = [](const FlashCheck& check, const uint8_t colour[3]) {
        std::vector<uint8_t> rgb;
        drawFlashPlot(check, &rgb);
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
        int found = 0;
        for (int y = 0; y < limitRow; ++y) {
            for (int x = 40; x < flashPlotWidth; ++x) {
                const uint8_t* pixel = &rgb[(y * flashPlotWidth + x) * 3];
                found += pixel[0] == colour[0] && pixel[1] == colour[1] && pixel[2] == colour[2];
            }
        }
        return found;
    };
    const uint8_t general[3] = {240, 240, 200}, pattern[3] = {60, 200, 220};
    EXPECT_GT(aboveLimit(checkClip(fullFrame(4)), general), 0);
    EXPECT_GT(aboveLimit(checkClip(grating(40, 80, 4, 0)), pattern), 0);
    const FlashCheck passing = checkClip(fullFrame(2));
    EXPECT_EQ(aboveLimit(passing, general), 0);
    EXPECT_EQ(aboveLimit(passing, pattern), 0);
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
        {"YUV4MPEG2 W2 H2 F16001:1\n", "faster than the check reads"},
        {"YUV4MPEG2 W8192 H8192 F25:1\n", "larger than the check reads (2^25 pixels)"},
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
