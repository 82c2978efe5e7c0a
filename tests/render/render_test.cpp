// The offline renderer as a user runs it: what its frames show at known show times (worked out
// here from the show's timings and its projection), the streams and files it writes, and how
// it fails.
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "tests/render/run_renderer.h"
#include "tests/support/png_fixtures.h"

namespace {

const uint8_t black[3] = {0, 0, 0};
const uint8_t white[3] = {255, 255, 255};
// Card colours well below saturation, so that card + ribbons is still card colour + ribbons.
const uint8_t cardTop[3] = {40, 90, 20};
const uint8_t cardBottom[3] = {10, 30, 110};

// A scratch directory with fixture data directories: "bright" holds a two-colour card 0,
// "dark" a black one (which adds nothing), "white" a white one. The other pictures are missing,
// so cards 1 to 3 are white squares; they have alpha 0 at every time tested here.
class RenderTest : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        dir = makeScratchDir("lf-render-test");
        ASSERT_FALSE(dir.empty()) << "cannot make a scratch directory";
        makeData("bright", cardTop, cardBottom);
        makeData("dark", black, black);
        makeData("white", white, white);
    }
    void TearDown() override {
        removeTree(dir);
    }
    void makeData(const std::string& name, const uint8_t top[3], const uint8_t bottom[3]) {
        mkdir((dir + "/" + name).c_str(), 0755);
        ASSERT_EQ(writeCardPicture(dir + "/" + name + "/qel.png", top, bottom), 1);
    }
    // Renders one frame with the given data and returns it.
    Picture still(int ms, const std::string& data, const std::string& size = "800x600") {
        const std::string out = dir + "/still-" + data + "-" + std::to_string(ms) + ".png";
        RunResult run = runRenderer(
            {"--at", std::to_string(ms), "--size", size, "--data", dir + "/" + data, "--png", out},
            dir);
        EXPECT_EQ(run.status, 0) << run.err;
        return readPicture(out);
    }
};

bool isBlack(const uint8_t* pixel) {
    return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
}

bool allBlack(const Picture& picture) {
    for (uint8_t byte : picture.rgb) {
        if (byte != 0) {
            return false;
        }
    }
    return !picture.rgb.empty();
}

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

// Splits a y4m stream into its header and frames; fails on anything else.
struct Y4m {
    std::string header;
    std::vector<std::string> frames;
};

Y4m splitY4m(const std::string& stream, size_t frameBytes) {
    Y4m y4m;
    size_t end = stream.find('\n');
    EXPECT_NE(end, std::string::npos);
    y4m.header = stream.substr(0, end + 1);
    for (size_t at = end + 1; at < stream.size(); at += 6 + frameBytes) {
        EXPECT_EQ(stream.compare(at, 6, "FRAME\n"), 0) << "at byte " << at;
        EXPECT_LE(at + 6 + frameBytes, stream.size()) << "a cut frame";
        y4m.frames.push_back(stream.substr(at + 6, frameBytes));
    }
    return y4m;
}

TEST_F(RenderTest, Y4mHasItsHeaderAndWholeFullRangeFrames) {
    RunResult run = runRenderer({"--from", "9950", "--to", "10050", "--size", "64x48", "--data",
                                 dir + "/white", "--y4m", "out.y4m"},
                                dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, ""); // no progress bar when standard error is not a terminal
    const std::string stream = readFile(dir + "/out.y4m");
    const size_t plane = 64 * 48;
    const Y4m y4m = splitY4m(stream, 3 * plane);
    EXPECT_EQ(y4m.header, "YUV4MPEG2 W64 H48 F60:1 Ip A1:1 C444 XCOLORRANGE=FULL\n");
    // 60 fps over 100 ms: 9950 + floor(i * 1000 / 60) for i = 0 to 6.
    ASSERT_EQ(y4m.frames.size(), 7u);
    EXPECT_EQ(stream.size(), y4m.header.size() + 7 * (6 + 3 * plane));
    // The last frame is 10,050 ms, with the white card fully shown; the same frame as a PNG:
    // black is Y 0 and white Y 255 (full range), both with neutral chroma.
    const Picture frame = still(10050, "white", "64x48");
    const std::string& last = y4m.frames.back();
    int blackSeen = 0, whiteSeen = 0;
    for (size_t p = 0; p < plane; ++p) {
        const uint8_t* rgb = &frame.rgb[p * 3];
        const uint8_t yuv[3] = {static_cast<uint8_t>(last[p]),
                                static_cast<uint8_t>(last[plane + p]),
                                static_cast<uint8_t>(last[2 * plane + p])};
        if (isBlack(rgb)) {
            ++blackSeen;
            EXPECT_TRUE(yuv[0] == 0 && yuv[1] == 128 && yuv[2] == 128) << "pixel " << p;
        } else if (std::memcmp(rgb, white, 3) == 0) {
            ++whiteSeen;
            EXPECT_TRUE(yuv[0] == 255 && yuv[1] == 128 && yuv[2] == 128) << "pixel " << p;
        }
    }
    EXPECT_GT(blackSeen, 0);
    EXPECT_GT(whiteSeen, 0);
}

TEST_F(RenderTest, Y4mFramesComeInFrameOrder) {
    // One frame a second while the ribbons sweep the screen: each frame's black pixels (Y 0,
    // neutral chroma) are those of the PNG of the same index, and of no neighbour.
    const std::vector<std::string> range = {"--from", "14000",  "--to",    "20000",  "--fps",
                                            "1",      "--size", "160x120", "--data", dir + "/dark"};
    std::vector<std::string> asY4m = range, asPngs = range;
    asY4m.insert(asY4m.end(), {"--y4m", "order.y4m"});
    asPngs.insert(asPngs.end(), {"--png-dir", "order"});
    ASSERT_EQ(runRenderer(asY4m, dir).status, 0);
    ASSERT_EQ(runRenderer(asPngs, dir).status, 0);
    const size_t plane = 160 * 120;
    const Y4m y4m = splitY4m(readFile(dir + "/order.y4m"), 3 * plane);
    ASSERT_EQ(y4m.frames.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/order/frame-%05zu.png", i);
        const Picture frame = readPicture(dir + name);
        size_t mismatches = 0;
        for (size_t p = 0; p < plane; ++p) {
            const bool blackYuv = y4m.frames[i][p] == 0 &&
                                  static_cast<uint8_t>(y4m.frames[i][plane + p]) == 128 &&
                                  static_cast<uint8_t>(y4m.frames[i][2 * plane + p]) == 128;
            mismatches += blackYuv != isBlack(&frame.rgb[p * 3]);
        }
        EXPECT_EQ(mismatches, 0u) << "frame " << i;
    }
}

TEST_F(RenderTest, Y4mToStandardOutputEqualsTheFile) {
    const std::vector<std::string> range = {"--from", "20000",  "--to",  "20100",  "--fps",
                                            "25",     "--size", "32x24", "--data", dir + "/bright"};
    std::vector<std::string> toFile = range, toOut = range;
    toFile.insert(toFile.end(), {"--y4m", "file.y4m"});
    toOut.insert(toOut.end(), {"--y4m", "-"});
    ASSERT_EQ(runRenderer(toFile, dir).status, 0);
    RunResult run = runRenderer(toOut, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, readFile(dir + "/file.y4m"));
    EXPECT_EQ(splitY4m(run.out, 3 * 32 * 24).frames.size(), 3u); // 20000, 20040, 20080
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
    }
}

struct UsageCase {
    std::vector<std::string> args;
    const char* message;
};

TEST_F(RenderTest, UsageErrorsExitTwoWithOneLineAndWriteNothing) {
    const UsageCase cases[] = {
        {{}, "say where the frames go"},
        {{"--png", "x.png"}, "--png needs --at"},
        {{"--at", "10", "--y4m", "x.y4m"}, "--at goes with --png"},
        {{"--at", "-5", "--png", "x.png"}, "--at wants whole milliseconds"},
        {{"--at", "10ms", "--png", "x.png"}, "--at wants whole milliseconds"},
        {{"--from", "5000", "--to", "4000", "--y4m", "x.y4m"}, "is after --to"},
        {{"--fps", "0", "--y4m", "x.y4m"}, "--fps wants a whole number"},
        {{"--size", "800", "--at", "1", "--png", "x.png"}, "--size wants WxH"},
        {{"--size", "0x600", "--at", "1", "--png", "x.png"}, "--size wants WxH"},
        {{"--at", "1", "--at", "2", "--png", "x.png"}, "--at given twice"},
        {{"--y4m", "x.y4m", "--png-dir", "d"}, "give only one of"},
        {{"--every", "100", "--y4m", "x.y4m"}, "go with --contact-sheet"},
        {{"--contact-sheet", "x.png", "--fps", "5"}, "--contact-sheet takes only"},
        {{"--contact-sheet", "x.png", "--size", "8000x6000"}, "the sheet would be"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--at", "1", "--png", "x.png", "extra"}, "unexpected argument 'extra'"},
        {{"--at"}, "--at wants a value"},
    };
    for (const UsageCase& usage : cases) {
        RunResult run = runRenderer(usage.args, dir);
        SCOPED_TRACE(usage.message);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(usage.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_FALSE(fileExists(dir + "/x.png"));
    EXPECT_FALSE(fileExists(dir + "/x.y4m"));
}

TEST_F(RenderTest, HelpAndVersionGoToStandardOutput) {
    RunResult help = runRenderer({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage:\n  lanternfall-render --at MS", 0), 0u) << help.out;
    RunResult version = runRenderer({"--version"}, dir);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("lanternfall-render ", 0), 0u) << version.out;
}

struct FailureCase {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string message;
};

TEST_F(RenderTest, FailuresExitOneWithOneLine) {
    const std::string data = dir + "/dark"; // so that no warning of missing data comes first
    const FailureCase cases[] = {
        {{"--at", "1", "--data", data, "--png", "missing/x.png"},
         {},
         "cannot write " + dir + "/missing/x.png: No such file"},
        {{"--to", "10", "--data", data, "--y4m", "missing/x.y4m"},
         {},
         "cannot write " + dir + "/missing/x.y4m: No such file"},
        {{"--to", "10", "--data", data, "--png-dir", "missing/deeper"},
         {},
         "cannot make the directory"},
        {{"--at", "1", "--data", "nowhere", "--png", "x.png"},
         {},
         "--data nowhere is not a directory"},
        {{"--to", "10", "--data", data, "--video", "x.mp4"},
         {"PATH=/nonexistent"},
         "--video needs ffmpeg"},
        {{"--to", "10", "--data", data, "--video", "x.mp4"}, {}, "--video needs the track"},
        // No EGL vendor library: no GL context.
        {{"--at", "1", "--data", data, "--png", "x.png"},
         {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"},
         "no GL context"},
        // The same for a stream, drawn by one process per core: still one line.
        {{"--to", "100", "--data", data, "--y4m", "x.y4m"},
         {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"},
         "no GL context"},
    };
    for (const FailureCase& failure : cases) {
        RunResult run = runRenderer(failure.args, dir, failure.environment);
        SCOPED_TRACE(failure.message);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(failure.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    for (const std::string& name : listDir(dir)) {
        EXPECT_TRUE(name == "bright" || name == "dark" || name == "white") << name;
    }
}

TEST_F(RenderTest, InterruptedRenderLeavesNothingUnderTheName) {
    pid_t pid = startRenderer({"--data", dir + "/dark", "--y4m", "show.y4m"}, dir);
    // Wait until the stream is being written, then interrupt.
    bool writing = false;
    for (int i = 0; i < 600 && !writing; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const std::string& name : listDir(dir)) {
            writing = writing || name.find(".partial") != std::string::npos;
        }
    }
    ASSERT_TRUE(writing);
    kill(pid, SIGINT);
    EXPECT_EQ(waitProgram(pid), 130);
    EXPECT_NE(readFile(dir + "/.stderr").find("interrupted"), std::string::npos);
    for (const std::string& name : listDir(dir)) {
        EXPECT_TRUE(name == "bright" || name == "dark" || name == "white" || name == ".stdout" ||
                    name == ".stderr")
            << name;
    }
}

TEST_F(RenderTest, ProgressBarShowsOnATerminal) {
    int terminal = -1, side = -1;
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    pid_t pid = startRenderer(
        {"--to", "2000", "--size", "64x48", "--data", dir + "/dark", "--y4m", "out.y4m"}, dir,
        side);
    close(side);
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<size_t>(got));
    }
    close(terminal);
    EXPECT_EQ(waitProgram(pid), 0);
    // 0 to 2000 ms at 60 fps: 121 frames, the last drawn whatever the redraw interval.
    EXPECT_NE(shown.find("] 121/121 frames  "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" fps  0:00 left"), std::string::npos) << shown;
}

TEST_F(RenderTest, VideoHasPictureAndSoundWhenFfmpegIsThere) {
    if (system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    // A track of our own for the fixture: twelve seconds of a tone, long enough to start at 9 s.
    const std::string track = dir + "/dark/orvet-lanternfall.mp3";
    ASSERT_EQ(system(("ffmpeg -v error -nostdin -f lavfi -i sine=frequency=440:duration=12 '" +
                      track + "'")
                         .c_str()),
              0);
    RunResult run = runRenderer({"--from", "9000", "--to", "10000", "--fps", "10", "--size",
                                 "160x120", "--data", dir + "/dark", "--video", "clip.mp4"},
                                dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string probe = dir + "/probe.txt";
    ASSERT_EQ(system(("ffprobe -v error -show_entries stream=codec_type,width,height,nb_frames "
                      "-of compact '" +
                      dir + "/clip.mp4' > '" + probe + "'")
                         .c_str()),
              0);
    const std::string streams = readFile(probe);
    // 9000 to 10000 ms at 10 fps is 11 frames.
    EXPECT_NE(streams.find("codec_type=video|width=160|height=120|nb_frames=11"), std::string::npos)
        << streams;
    EXPECT_NE(streams.find("codec_type=audio"), std::string::npos) << streams;
}

} // namespace
