// Music start as the show runs it, through scene set-up in a GL context, against the recording
// sound layer: the calls in their order with their values, the two lines of a missing file,
// the buffer exactly as long as the file, and a later run that leaves the music alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "media/music.h"
#include "platform/sound/scripted/sound_scripted.h"
#include "platform/gl/headless_gl.h"
#include "show/scene.h"
#include "tests/support/processes.h"
#include "tests/sound/fixture_track.h"

namespace {

// Runs scene set-up in a child process for several kinds of music file and compares three results:
// the text printed, the sound calls recorded and the music buffer left behind. The parent places
// the file; the child enters the scratch directory, opens a GL context, runs set-up and turns its
// state into report lines, because its memory is gone when it ends. Printed text travels
// separately through stdout.txt, which the parent must read before it removes the directory.
const std::string musicPath = std::string("data/") + musicFileName;

enum class MusicFile { missing, bytes, directory, tooLarge };

struct StartCase {
    const char* name;
    MusicFile file;
    int runs; // scene set-ups, as after fullscreen toggles
    std::string expectedStdout;
    std::vector<std::string> expectedCalls;
    // Zero means no loaded file, and also turns off the parent's checks of the buffer's bytes and
    // address.
    int32_t expectedLength;
};

void PrintTo(const StartCase& start, std::ostream* out) {
    *out << start.name;
}

// The "present" case spells this number again inside its expected FSOUND_Stream_Open text, so the
// two must change together.
const int64_t fileBytes = 5003;
const int64_t tooLargeBytes = int64_t(1) << 31; // one past a signed 32-bit count

// Must stay defined above withoutStream, whose initializer already reads it through withSetUp;
// namespace-scope objects in one source file are initialized in order of definition.
const std::vector<std::string> setUpCalls = {
    "FSOUND_SetOutput(1)", "FSOUND_Init(" + std::to_string(mixingRateHz) + ", 32, 0)"};

std::vector<std::string> withSetUp(std::vector<std::string> rest) {
    rest.insert(rest.begin(), setUpCalls.begin(), setUpCalls.end());
    return rest;
}

// A show without music: no stream, and the play call of a failed open still made.
const std::vector<std::string> withoutStream =
    withSetUp({"FSOUND_Stream_PlayEx(-1, null, null, 1)", "FSOUND_SetPaused(-1, 0)"});

bool placeMusicFile(const std::string& dir, MusicFile file) {
    std::string path = dir + "/" + musicPath;
    if (file == MusicFile::missing) {
        return true;
    }
    // A directory under the track's name exists but cannot be read as a file; the case expects the
    // same outcome as a missing one.
    if (file == MusicFile::directory) {
        return std::system(("mkdir -p '" + path + "'").c_str()) == 0;
    }
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) {
        return false;
    }
    bool placed = true;
    if (file == MusicFile::tooLarge) {
        placed = ftruncate(fd, tooLargeBytes) == 0; // sparse: takes no disk
    } else {
        for (int64_t i = 0; i < fileBytes && placed; ++i) {
            // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0,
            // while byte 256 is 9472 + 1, masked to 1. A block copied to the wrong place therefore
            // shows.
            unsigned char byte = static_cast<unsigned char>((i * 37 + i / 251) & 0xff);
            placed = write(fd, &byte, 1) == 1;
        }
    }
    // close comes first in the condition so that the descriptor is released even when a write
    // failed.
    return close(fd) == 0 && placed;
}

// In the child: scene set-up runs times in a fresh headless context, then what it left.
void startScenes(const std::string& dir, int runs, std::vector<std::string>& report) {
    // The directory change has to precede freopen, whose relative name would otherwise land
    // outside the scratch directory.
    if (chdir(dir.c_str()) != 0 || std::freopen("stdout.txt", "w", stdout) == nullptr) {
        report.push_back("setup failed");
        return;
    }
    std::string error;
    if (!openHeadlessGl(800, 600, &error)) {
        report.push_back("gl " + error);
        return;
    }
    for (int run = 0; run < runs; ++run) {
        initScene(); // always 1: a media failure never stops the show
        report.push_back("initScene ran");
    }
    // Output to a file is held in a buffer; flushing here puts the text in stdout.txt however the
    // child ends.
    std::fflush(stdout);
    for (const std::string& call : scriptedSoundCalls()) {
        // Clock reads are dropped from the report, so the expected lists need not include them; 21
        // is the length of the name compared.
        if (call.compare(0, 21, "FSOUND_Stream_GetTime") != 0) {
            report.push_back("call " + call);
        }
    }
    report.push_back("length " + std::to_string(musicLength));
    if (musicData != nullptr) {
        std::vector<char> file = readFileBytes(musicPath);
        // The size test guards memcmp: with unequal lengths it is skipped, and neither buffer is
        // read past its end.
        bool same = file.size() == static_cast<size_t>(musicLength) &&
                    std::memcmp(file.data(), musicData, file.size()) == 0;
        report.push_back(std::string("sameBytes ") + (same ? "1" : "0"));
        // Compares addresses, not contents: the stream must have been opened on musicData itself,
        // which a copy with equal bytes would fail.
        bool inPlace = scriptedOpenedData() == reinterpret_cast<const char*>(musicData);
        report.push_back(std::string("openedOverMusicData ") + (inPlace ? "1" : "0"));
    }
    closeHeadlessGl();
}

class MusicStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(MusicStartTest, MakesTheCallsOfMusicStartOnce) {
    const StartCase& start = GetParam();
    std::string dir = makeScratchDir("lanternfall-media");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/data'").c_str()), 0);
    ASSERT_TRUE(placeMusicFile(dir, start.file));

    std::vector<std::string> lines =
        runInChild([&](std::vector<std::string>& report) { startScenes(dir, start.runs, report); });
    std::vector<char> out = readFileBytes(dir + "/stdout.txt");
    removeTree(dir);

    ASSERT_EQ(lines.back(), "exit 0");
    // A child that gave up early returns normally, so the exit status alone does not reveal it; an
    // empty value here means no such failure line was reported.
    ASSERT_EQ(reported(lines, "gl"), "");
    ASSERT_EQ(reported(lines, "setup"), "");
    EXPECT_EQ(std::string(out.begin(), out.end()), start.expectedStdout);
    std::vector<std::string> calls;
    int sceneResults = 0;
    for (const std::string& line : lines) {
        if (line.compare(0, 5, "call ") == 0) {
            // Cuts off the five characters of "call " and keeps the rest whole, since the recorded
            // calls contain spaces themselves.
            calls.push_back(line.substr(5));
        }
        if (line == "initScene ran") {
            ++sceneResults;
        }
    }
    EXPECT_EQ(sceneResults, start.runs);
    EXPECT_EQ(calls, start.expectedCalls);
    EXPECT_EQ(reported(lines, "length"), std::to_string(start.expectedLength));
    if (start.expectedLength > 0) {
        EXPECT_EQ(reported(lines, "sameBytes"), "1");
        EXPECT_EQ(reported(lines, "openedOverMusicData"), "1");
    }
}

// "present" runs set-up twice yet lists each call once, which proves the second run starts
// nothing. "missing" and "directory" print the error and close the sound layer, whereas "tooLarge"
// prints nothing and still makes the play call, with channel -1 and no stream.
INSTANTIATE_TEST_SUITE_P(
    Files, MusicStartTest,
    ::testing::Values(StartCase{"missing", MusicFile::missing, 1, "Error!\nFile Not Found\n",
                                withSetUp({"FSOUND_Close()"}), 0},
                      StartCase{"present", MusicFile::bytes, 2, "",
                                withSetUp({"FSOUND_Stream_Open(data, 164144, 0, 5003)",
                                           "FSOUND_Stream_PlayEx(-1, stream, null, 1)",
                                           "FSOUND_SetPaused(0, 0)"}),
                                static_cast<int32_t>(fileBytes)},
                      StartCase{"directory", MusicFile::directory, 1, "Error!\nFile Not Found\n",
                                withSetUp({"FSOUND_Close()"}), 0},
                      StartCase{"tooLarge", MusicFile::tooLarge, 1, "", withoutStream, 0}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

} // namespace
