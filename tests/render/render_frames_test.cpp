// The renderer's frames as a user gets them: what they show at known show times (worked out
// here from the show's timings and its projection), the same bytes for the same time, where
// the data is found, and the contact sheet with its time labels.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "render/bitmap_font.h"
#include "render/contact_sheet.h"
#include "tests/render/render_fixture.h"

namespace {

// Where card 0 lies on screen at full alpha: a square of half size 1 centred at x = 0.21111111
// in the plane 2.8 units before the eye, under a 45-degree vertical field of view. In pixels,
// x from the left and y from the top edge.
struct ScreenQuad {
    double left, right, top, bottom;
};

ScreenQuad cardQuad(int width, int height) {
    const double pi = 3.14159265358979323846;
    const double focal = 1.0 / std::tan(45.0 / 2.0 * pi / 180.0);
    const double aspect = static_cast<double>(width) / height;
    const double distance = 2.8, centreX = 0.21111111, half = 1.0;
    auto screenX = [&](double x) { return (focal / aspect * x / distance + 1.0) * width / 2.0; };
    auto screenY = [&](double y) { return (1.0 - focal * y / distance) * height / 2.0; };
    return {screenX(centreX - half), screenX(centreX + half), screenY(half), screenY(-half)};
}

const double edgeMargin = 1.5; // pixels left out on either side of an edge

TEST_F(RenderTest, FramesUpToFiveSecondsAreBlack) {
    RunResult run = runRenderer({"--from", "0", "--to", "5000", "--fps", "4", "--data",
                                 dir + "/white", "--png-dir", "frames"},
                                dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // Frame i shows i * 250 ms: 0, 250, ..., 5000 is 21 frames.
    for (int i = 0; i <= 20; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frames/frame-%05d.png", i);
        EXPECT_TRUE(allBlack(readPicture(dir + name))) << "frame " << i;
    }
    EXPECT_FALSE(fileExists(dir + "/frames/frame-00021.png"));
    EXPECT_EQ(listDir(dir + "/frames").size(), 21u);
}

TEST_F(RenderTest, CardZeroShowsAtFullAlphaOnItsProjectedQuad) {
    const Picture bright = still(10000, "bright"), dark = still(10000, "dark");
    ASSERT_EQ(bright.rgb.size(), dark.rgb.size());
    const ScreenQuad quad = cardQuad(800, 600);
    const double middle = (quad.top + quad.bottom) / 2;
    int inside = 0, showing = 0;
    for (int y = 100; y < 500; ++y) { // between the bars
        for (int x = 0; x < 800; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const bool in = cx > quad.left + edgeMargin && cx < quad.right - edgeMargin &&
                            std::fabs(cy - middle) > edgeMargin;
            const bool out = cx < quad.left - edgeMargin || cx > quad.right + edgeMargin;
            const uint8_t *b = bright.at(x, y), *d = dark.at(x, y);
            if (out) {
                ASSERT_EQ(std::memcmp(b, d, 3), 0) << "outside the card at " << x << "," << y;
            }
            if (!in) {
                continue;
            }
            // The card adds its colour at alpha 1 (top half of the picture above the middle),
            // unless a ribbon nearer to the eye hides it.
            const uint8_t* colour = cy < middle ? cardTop : cardBottom;
            bool added = true;
            for (int c = 0; c < 3; ++c) {
                added = added && b[c] == std::min(255, d[c] + colour[c]);
            }
            ASSERT_TRUE(added || std::memcmp(b, d, 3) == 0)
                << "inside the card at " << x << "," << y;
            ++inside;
            showing += added;
        }
    }
    EXPECT_GT(showing, inside * 9 / 10);
}

TEST_F(RenderTest, CardZeroIsGoneFromThirteenSeconds) {
    for (int ms : {13000, 13001, 15000}) {
        EXPECT_EQ(still(ms, "bright").rgb, still(ms, "dark").rgb) << ms << " ms";
    }
}

struct BarCase {
    const char* size;
    int width, height, barRows;
};

TEST_F(RenderTest, BarsCoverExactlyTheTopAndBottomSixthOverEverything) {
    // At 10,000 ms a white card at full alpha reaches under both bars, with two ribbons.
    const BarCase cases[] = {
        {"800x600", 800, 600, 100}, {"640x480", 640, 480, 80}, {"300x150", 300, 150, 25}};
    for (const BarCase& bars : cases) {
        SCOPED_TRACE(bars.size);
        const Picture frame = still(10000, "white", bars.size);
        ASSERT_EQ(frame.width, bars.width);
        ASSERT_EQ(frame.height, bars.height);
        const int centre = bars.width / 2;
        for (int y = 0; y < bars.height; ++y) {
            const bool inBar = y < bars.barRows || y >= bars.height - bars.barRows;
            int lit = 0;
            for (int x = 0; x < bars.width; ++x) {
                lit += !isBlack(frame.at(x, y));
            }
            if (inBar) {
                EXPECT_EQ(lit, 0) << "row " << y;
            } else {
                EXPECT_TRUE(std::memcmp(frame.at(centre, y), white, 3) == 0) << "row " << y;
            }
        }
    }
}

TEST_F(RenderTest, SameTimeGivesSameBytesWhateverWasDrawnBefore) {
    RunResult run = runRenderer({"--from", "7000", "--to", "31000", "--fps", "1", "--data",
                                 dir + "/bright", "--png-dir", "run"},
                                dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const int times[] = {10000, 25000, 31000}; // frames 3, 18 and 24 of the run
    for (int ms : times) {
        char name[32];
        std::snprintf(name, sizeof name, "/run/frame-%05d.png", (ms - 7000) / 1000);
        EXPECT_EQ(readPicture(dir + name).rgb, still(ms, "bright").rgb) << ms << " ms";
    }
}

TEST_F(RenderTest, DataIsFoundInTheWorkingDirectoryOrWhereDataNamesIt) {
    const Picture named = still(10000, "bright");
    const std::string cwd = dir + "/cwd";
    mkdir(cwd.c_str(), 0755);
    ASSERT_EQ(symlink((dir + "/bright").c_str(), (cwd + "/data").c_str()), 0);
    RunResult run = runRenderer({"--at", "10000", "--png", "found.png"}, cwd);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readPicture(cwd + "/found.png").rgb, named.rgb);
    EXPECT_NE(named.rgb, still(10000, "dark").rgb);
}

TEST_F(RenderTest, ContactSheetPlacesEachFrameWithALabel) {
    RunResult run = runRenderer({"--contact-sheet", "sheet.png", "--every", "49000", "--columns",
                                 "2", "--size", "80x60", "--data", dir + "/white"},
                                dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture sheet = readPicture(dir + "/sheet.png");
    // Frames 0, 49,000 and 98,000 ms in two columns: two rows of cells.
    const int gap = 4, labelStrip = 20;
    EXPECT_EQ(sheet.width, 2 * (80 + gap) + gap);
    EXPECT_EQ(sheet.height, 2 * (60 + labelStrip + gap) + gap);
    const int lefts[] = {gap, gap + 80 + gap, gap};
    const int tops[] = {gap, gap, gap + 60 + labelStrip + gap};
    const int times[] = {0, 49000, 98000};
    const char* const labels[] = {"0s", "49s", "1:38"};
    for (int i = 0; i < 3; ++i) {
        const Picture frame = still(times[i], "white", "80x60");
        for (int y = 0; y < 60; ++y) {
            ASSERT_EQ(std::memcmp(sheet.at(lefts[i], tops[i] + y), frame.at(0, y), 80 * 3), 0)
                << "frame " << i << " row " << y;
        }
        int labelPixels = 0;
        for (int y = tops[i] + 60; y < tops[i] + 60 + labelStrip; ++y) {
            for (int x = lefts[i]; x < lefts[i] + 80; ++x) {
                labelPixels += sheet.at(x, y)[0] > 128;
            }
        }
        EXPECT_GT(labelPixels, 20) << "label of frame " << i;
        // The strip below the thumbnail is the frame's time in the label font, 3 pixels in
        // from the strip's corner at twice the font's size, on the sheet's ground.
        const uint8_t ground[3] = {28, 28, 28}, ink[3] = {220, 220, 220};
        std::vector<uint8_t> strip(80 * labelStrip * 3);
        for (size_t p = 0; p < strip.size(); p += 3) {
            std::memcpy(&strip[p], ground, 3);
        }
        drawText(strip.data(), 80, labelStrip, 3, 3, 2, labels[i], ink);
        for (int y = 0; y < labelStrip; ++y) {
            ASSERT_EQ(std::memcmp(sheet.at(lefts[i], tops[i] + 60 + y), &strip[y * 80 * 3], 80 * 3),
                      0)
                << "label \"" << labels[i] << "\" row " << y;
        }
    }
}

TEST(ContactSheetLabelTest, ShowTimesReadAsSecondsOrMinutesWithoutTrailingZeros) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0s"},       {2250, "2.25s"},     {10000, "10s"},  {59999, "59.999s"},
        {60000, "1:00"}, {62250, "1:02.25"},  {98000, "1:38"}, {49000, "49s"},
        {600, "0.6s"},   {61005, "1:01.005"},
    };
    for (const auto& [ms, label] : cases) {
        EXPECT_EQ(sheetTimeLabel(ms), label) << ms << " ms";
    }
}

TEST(ContactSheetLabelTest, GlyphsAreDrawnHighBitLeftmostScaledAndOnePixelApart) {
    // "1." at scale 2: each font pixel a 2 x 2 square, glyphs 6 font pixels apart.
    const char* const onePoint[7] = {"  #        ", " ##        ", "  #        ", "  #        ",
                                     "  #        ", "  #    ##  ", " ###   ##  "};
    const int width = 2 * 12, height = 2 * 7;
    std::vector<uint8_t> rgb(width * height * 3, 0);
    const uint8_t ink[3] = {1, 2, 3};
    drawText(rgb.data(), width, height, 0, 0, 2, "1.", ink);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inked = x / 2 < 11 && onePoint[y / 2][x / 2] == '#';
            EXPECT_EQ(rgb[(y * width + x) * 3 + 2], inked ? 3 : 0) << "x " << x << " y " << y;
        }
    }
}

} // namespace
