// The renderer's streams: YUV4MPEG2 files and standard output, the frame order of a stream
// drawn by several processes, an interrupted render, a drawing process that fails, the progress
// bar on a terminal, a video with sound, and a chunk as a video segment.
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <thread>

#include "media/music.h"
#include "render/y4m.h"
#include "tests/render/render_fixture.h"

namespace {

// The cores the tests may run on, as the renderer counts them (taskset narrows them).
int usableCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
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

// The drawing processes of a running render, in the order they were started.
std::vector<pid_t> drawingProcesses(pid_t renderer) {
    std::vector<pid_t> children;
    std::istringstream in(readFile("/proc/" + std::to_string(renderer) + "/task/" +
                                   std::to_string(renderer) + "/children"));
    for (pid_t child; in >> child;) {
        children.push_back(child);
    }
    std::sort(children.begin(), children.end());
    return children;
}

struct WorkerEndCase {
    const char* name;
    bool allKilled; // else only the last one started
};

TEST_F(RenderTest, ADrawingProcessThatDiesFailsTheRenderAndSaysSo) {
    if (usableCores() < 2) {
        GTEST_SKIP() << "one core: the stream is drawn without drawing processes";
    }
    const WorkerEndCase cases[] = {{"every one killed", true}, {"the last one killed", false}};
    for (const WorkerEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t pid = startRenderer({"--data", dir + "/dark", "--y4m", "show.y4m"}, dir);
        std::vector<pid_t> workers;
        for (int i = 0; i < 600 && workers.size() < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            workers = drawingProcesses(pid);
        }
        ASSERT_GE(workers.size(), 2u);
        for (size_t k = c.allKilled ? 0 : workers.size() - 1; k < workers.size(); ++k) {
            kill(workers[k], SIGKILL);
        }
        // A failure, not an interruption: the others were stopped by the renderer itself.
        EXPECT_EQ(waitProgram(pid), 1);
        EXPECT_EQ(readFile(dir + "/.stderr"),
                  "lanternfall-render: a drawing process ended early\n");
        EXPECT_EQ(readFile(dir + "/show.y4m"), "");
    }
}

// As many drawing processes as the cores the renderer may run on, not as the machine has: on
// one core it draws in its own process.
TEST_F(RenderTest, TheDrawingProcessesFollowTheCoresGiven) {
    const struct {
        int cores;
        size_t processes;
    } cases[] = {{1, 0}, {2, 2}};
#ifdef LANTERNFALL_SANITIZED
    GTEST_SKIP() << "the leak checker's tracer is a child of the renderer as it ends, counted "
                    "among its drawing processes";
#endif
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    if (CPU_COUNT(&own) < 2) {
        GTEST_SKIP() << "one core: the stream is drawn without drawing processes";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cores) + " cores");
        cpu_set_t given; // the first cores of the test's own
        CPU_ZERO(&given);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < c.cores; ++cpu) {
            if (CPU_ISSET(cpu, &own)) {
                CPU_SET(cpu, &given);
                ++taken;
            }
        }
        // The renderer inherits the affinity of the process that starts it.
        ASSERT_EQ(sched_setaffinity(0, sizeof given, &given), 0);
        pid_t pid = startRenderer(
            {"--to", "2000", "--size", "160x120", "--data", dir + "/dark", "--y4m", "out.y4m"},
            dir);
        ASSERT_EQ(sched_setaffinity(0, sizeof own, &own), 0);
        size_t most = 0;
        while (waitpid(pid, nullptr, WNOHANG) == 0) {
            most = std::max(most, drawingProcesses(pid).size());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(most, c.processes);
        EXPECT_EQ(splitY4m(readFile(dir + "/out.y4m"), 3 * 160 * 120).frames.size(), 121u)
            << readFile(dir + "/.stderr");
    }
}

TEST_F(RenderTest, ADrawingProcessThatCannotDrawGivesItsReason) {
    if (usableCores() < 2) {
        GTEST_SKIP() << "one core: the stream is drawn without drawing processes";
    }
    // No EGL vendor library: every drawing process fails to open its context and says why.
    RunResult run =
        runRenderer({"--from", "0", "--to", "1000", "--data", dir + "/dark", "--y4m", "x.y4m"}, dir,
                    {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("lanternfall-render: no GL context: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(readFile(dir + "/x.y4m"), "");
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
    const std::string track = dir + "/dark/" + musicFileName;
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

TEST_F(RenderTest, SegmentChunkDecodesToThePngChunksFramesInTheStreamsColours) {
    if (system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    // Frames 2 to 6 of a range while the ribbons sweep the screen, as PNG files and as one
    // segment; the segment decodes to each PNG frame turned into the stream's 4:4:4 planes.
    const int width = 160, height = 120;
    const int64_t first = 2, last = 6;
    const std::vector<std::string> chunk = {"--from",        "14000",
                                            "--to",          "20000",
                                            "--fps",         "2",
                                            "--size",        "160x120",
                                            "--data",        dir + "/dark",
                                            "--first-frame", std::to_string(first),
                                            "--last-frame",  std::to_string(last)};
    std::vector<std::string> asSegment = chunk, asPngs = chunk;
    asSegment.insert(asSegment.end(), {"--segment", "chunk.mkv"});
    asPngs.insert(asPngs.end(), {"--png-dir", "chunk"});
    RunResult run = runRenderer(asSegment, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    run = runRenderer(asPngs, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(system(("ffmpeg -v error -nostdin -i '" + dir + "/chunk.mkv' -f rawvideo -pix_fmt " +
                      "yuv444p '" + dir + "/chunk.yuv'")
                         .c_str()),
              0);
    const std::string decoded = readFile(dir + "/chunk.yuv");
    const size_t frameBytes = 3u * width * height;
    ASSERT_EQ(decoded.size(), (last - first + 1) * frameBytes);
    std::vector<uint8_t> rgba(4u * width * height), planes(frameBytes);
    for (int64_t frame = first; frame <= last; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/chunk/frame-%05lld.png", static_cast<long long>(frame));
        const Picture png = readPicture(dir + name);
        ASSERT_EQ(png.width, width);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* pixel = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
                std::copy(png.at(x, y), png.at(x, y) + 3, pixel);
                pixel[3] = 255;
            }
        }
        rgbaBottomUpToYuv444(rgba.data(), width, height, planes.data());
        EXPECT_EQ(decoded.compare((frame - first) * frameBytes, frameBytes,
                                  reinterpret_cast<const char*>(planes.data()), frameBytes),
                  0)
            << "frame " << frame;
    }
}

} // namespace
