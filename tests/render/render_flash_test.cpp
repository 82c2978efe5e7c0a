// The renderer's flash check as a program: YUV4MPEG2 clips read from a file and from standard
// input (report, plot, exit status 3 on a fail), a stream that claims a huge frame and ends,
// the check of frames as they are drawn (the same report as of the frames written), its usage
// errors, and the whole show, which must pass every rule.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "render/flash_check.h"
#include "render/frame_clock.h"
#include "render/y4m.h"
#include "tests/render/render_fixture.h"

namespace {

// A full-frame black and white clip of 3 s at 60 fps and 64 x 48, flashing at hz, as a
// 4:4:4 full-range YUV4MPEG2 file.
void writeFlashingClip(const std::string& path, int hz) {
    const int width = 64, height = 48, fps = 60;
    std::string stream = y4mHeader(width, height, fps);
    std::vector<uint8_t> rgba(width * height * 4), planes(width * height * 3);
    for (int i = 0; i < 3 * fps; ++i) {
        std::fill(rgba.begin(), rgba.end(), (i * 2 * hz / fps) % 2 == 0 ? 255 : 0);
        rgbaBottomUpToYuv444(rgba.data(), width, height, planes.data());
        stream += y4mFrameMarker;
        stream.append(planes.begin(), planes.end());
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(stream.data(), 1, stream.size(), file), stream.size());
    std::fclose(file);
}

TEST_F(RenderTest, FlashCheckOfAStreamReportsPlotsAndFailsWithThree) {
    writeFlashingClip(dir + "/four.y4m", 4);
    RunResult failing = runRenderer(
        {"--check-y4m", "four.y4m", "--flash-check", "four.txt", "--flash-plot", "four.png"}, dir);
    EXPECT_EQ(failing.status, 3);
    EXPECT_EQ(failing.err, "lanternfall-render: flash check failed: general 100.0 % of the window "
                           "or frame flashes more than 3 times in the second from 0.000 s, over "
                           "25 %\n");
    const std::string report = readFile(dir + "/four.txt");
    EXPECT_EQ(report.rfind("flash check: 180 frames of 64x48, 0.000 s to 2.983 s\n", 0), 0u)
        << report;
    EXPECT_NE(report.find("verdict: fail"), std::string::npos) << report;
    const Picture plot = readPicture(dir + "/four.png");
    EXPECT_EQ(plot.width, 1000);
    EXPECT_EQ(plot.height, 260);

    // From standard input, the report on standard output.
    writeFlashingClip(dir + "/two.y4m", 2);
    ProgramRun run;
    run.argv = {"/bin/sh", "-c",
                std::string(LANTERNFALL_RENDER_BIN) + " --check-y4m - --flash-check - < two.y4m"};
    run.cwd = dir;
    run.outPath = "two.out";
    run.errPath = "two.err";
    EXPECT_EQ(waitProgram(startProgram(run)), 0) << readFile(dir + "/two.err");
    const std::string passed = readFile(dir + "/two.out");
    EXPECT_NE(passed.find("\nworst second: from "), std::string::npos) << passed;
    EXPECT_NE(passed.find("\nflashes: pass\npatterns: pass\nverdict: pass\n"), std::string::npos)
        << passed;

    // A stream cut short is a failure, and no report appears.
    const std::string whole = readFile(dir + "/two.y4m");
    FILE* cut = std::fopen((dir + "/cut.y4m").c_str(), "wb");
    std::fwrite(whole.data(), 1, whole.size() - 100, cut);
    std::fclose(cut);
    RunResult broken = runRenderer({"--check-y4m", "cut.y4m", "--flash-check", "cut.txt"}, dir);
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("cut.y4m: frame 180 of the stream is cut short"), std::string::npos)
        << broken.err;
    EXPECT_FALSE(fileExists(dir + "/cut.txt"));
    // So is one with no frames: nothing was checked, so nothing passed.
    FILE* empty = std::fopen((dir + "/empty.y4m").c_str(), "wb");
    std::fputs(y4mHeader(64, 48, 60).c_str(), empty);
    std::fclose(empty);
    RunResult nothing =
        runRenderer({"--check-y4m", "empty.y4m", "--flash-check", "empty.txt"}, dir);
    EXPECT_EQ(nothing.status, 1);
    EXPECT_NE(nothing.err.find("empty.y4m: the stream holds no frames"), std::string::npos)
        << nothing.err;
    EXPECT_FALSE(fileExists(dir + "/empty.txt"));
}

TEST_F(RenderTest, StreamClaimingAHugeFrameFailsWithoutSettingItAside) {
#ifdef LANTERNFALL_SANITIZED
    GTEST_SKIP() << "the address sanitizer cannot start under an address-space limit";
#endif
    // 100 bytes whose header says 7680 x 4320: the frame (50 MB) and the check's state for it
    // (2 GB) would be set aside before reading, under a limit of 400 MB of address space.
    std::string stream = "YUV4MPEG2 W7680 H4320 F25:1\nFRAME\n";
    stream.resize(100, '\x80');
    FILE* file = std::fopen((dir + "/huge.y4m").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(stream.data(), 1, stream.size(), file);
    std::fclose(file);
    ProgramRun run;
    run.argv = {"/bin/sh", "-c",
                "ulimit -v 400000 && exec " + std::string(LANTERNFALL_RENDER_BIN) +
                    " --check-y4m huge.y4m --flash-check huge.txt"};
    run.cwd = dir;
    run.outPath = "huge.out";
    run.errPath = "huge.err";
    EXPECT_EQ(waitProgram(startProgram(run)), 1);
    const std::string err = readFile(dir + "/huge.err");
    EXPECT_NE(err.find("huge.y4m: frame 1 of the stream is cut short\n"), std::string::npos) << err;
    EXPECT_FALSE(fileExists(dir + "/huge.txt"));
}

// The report of the check run here over the frames the renderer wrote as PNGs.
std::string reportOfPngs(const std::string& directory, int32_t fromMs, int frames, int fps) {
    FlashCheck check;
    for (int i = 0; i < frames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05d.png", i);
        const Picture frame = readPicture(directory + name);
        if (i == 0) {
            startFlashCheck(&check, frame.width, frame.height);
        }
        checkFlashFrame(&check, frame.rgb.data(), 3, frame.width * 3,
                        int64_t(rangeFrameMs(fromMs, i, fps)) * 1000);
    }
    return flashReport(check, summarizeFlashes(check));
}

TEST_F(RenderTest, FramesCheckedAsDrawnReportAsTheFramesWritten) {
    // Checked while drawn into a PNG sequence (drawn here: card 0 fading in, the ribbons
    // moving) and into a stream (drawn by several processes), each report is the same as the
    // check of what was written. A stream's own times start at 0, so that range starts there.
    const std::vector<std::string> data = {"--size", "160x120", "--data", dir + "/bright"};
    std::vector<std::string> asPngs = {"--from",    "8000",   "--to",          "11000",
                                       "--png-dir", "frames", "--flash-check", "pngs.txt"};
    std::vector<std::string> asY4m = {"--to",          "3000",      "--y4m",        "out.y4m",
                                      "--flash-check", "drawn.txt", "--flash-plot", "drawn.png"};
    asPngs.insert(asPngs.end(), data.begin(), data.end());
    asY4m.insert(asY4m.end(), data.begin(), data.end());
    RunResult pngs = runRenderer(asPngs, dir);
    ASSERT_EQ(pngs.status, 0) << pngs.err;
    const std::string drawnPngs = readFile(dir + "/pngs.txt");
    EXPECT_NE(drawnPngs.find("181 frames of 160x120, 8.000 s to 11.000 s"), std::string::npos)
        << drawnPngs;
    EXPECT_EQ(drawnPngs, reportOfPngs(dir + "/frames", 8000, 181, 60));
    RunResult drawn = runRenderer(asY4m, dir);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_TRUE(fileExists(dir + "/drawn.png"));
    RunResult read = runRenderer({"--check-y4m", "out.y4m", "--flash-check", "read.txt"}, dir);
    ASSERT_EQ(read.status, 0) << read.err;
    const std::string drawnY4m = readFile(dir + "/drawn.txt");
    EXPECT_NE(drawnY4m.find("181 frames of 160x120, 0.000 s to 3.000 s"), std::string::npos)
        << drawnY4m;
    EXPECT_EQ(drawnY4m, readFile(dir + "/read.txt"));
}

TEST_F(RenderTest, FlashCheckUsageErrorsExitTwo) {
    const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
        {{"--flash-plot", "p.png", "--y4m", "x.y4m"}, "go with --flash-check REPORT"},
        {{"--check-y4m", "x.y4m", "--flash-check", "r.txt", "--fps", "30"},
         "--check-y4m takes only"},
        {{"--at", "10", "--png", "x.png", "--flash-check", "r.txt"}, "checks a range of frames"},
        {{"--contact-sheet", "x.png", "--flash-check", "r.txt"}, "checks a range of frames"},
        {{"--y4m", "-", "--flash-check", "-"}, "cannot both write to standard output"},
        {{"--flash-check", "r.txt", "--flash-check", "s.txt"}, "--flash-check given twice"},
        {{"--flash-check", ""}, "--flash-check wants a name"},
        {{"--size", "8000x4200", "--flash-check", "r.txt"}, "at most 2^25 pixels"},
    };
    for (const auto& usage : cases) {
        RunResult run = runRenderer(usage.first, dir);
        SCOPED_TRACE(usage.second);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(usage.second), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_FALSE(fileExists(dir + "/r.txt"));
}

TEST_F(RenderTest, WholeShowPassesTheFlashCheck) {
#ifdef LANTERNFALL_SANITIZED
    GTEST_SKIP() << "the whole show's verdict comes from the build without sanitizers";
#endif
    // The whole show at 800 x 600 and 60 fps with the project's own data, checked as drawn.
    // The report and plot stay in the build tree, where scripts/test.sh shows the verdict.
    const std::string data = std::string(LANTERNFALL_SOURCE_DIR) + "/data";
    const std::string reportPath = std::string(LANTERNFALL_BINARY_DIR) + "/flash-check.txt";
    const std::string plotPath = std::string(LANTERNFALL_BINARY_DIR) + "/flash-plot.png";
    unlink(reportPath.c_str());
    unlink(plotPath.c_str());
    RunResult run =
        runRenderer({"--data", data, "--flash-check", reportPath, "--flash-plot", plotPath}, dir);
    const std::string report = readFile(reportPath);
    std::printf("%s", report.c_str()); // the verdict and its worst second, in the test's log
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(report.rfind("flash check: 5881 frames of 800x600, 0.000 s to 98.000 s\n", 0), 0u)
        << report;
    EXPECT_NE(report.find("\nworst second: from "), std::string::npos) << report;
    EXPECT_NE(report.find("\nflashes: pass\npatterns: pass\nverdict: pass\n"), std::string::npos)
        << report;
    EXPECT_TRUE(fileExists(plotPath));
}

} // namespace
