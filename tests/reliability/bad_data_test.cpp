// Bad data files, one at a time in a fresh working directory, through the real show under an
// Xvfb of its own: the track and each card missing, empty, one byte long, cut in the middle,
// random bytes behind the right signature, a directory, unreadable, and the track a sparse file
// past 2 GiB. The show must come up, run, write exactly its own messages for the file, and end
// cleanly.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "media/cards.h"
#include "media/music.h"
#include "tests/reliability/show_process.h"
#include "shell/titles.h"

namespace {

enum BadKind { missing, empty, oneByte, truncated, randomBody, directory, unreadable, sparse };

struct BadFile {
    const char* name; // test name
    const char* file; // below data/
    BadKind kind;
    // What the show must write: standard output exactly, and whether libpng's error line is
    // on standard error.
    const char* stdoutText;
    bool libpngError;
};

void PrintTo(const BadFile& bad, std::ostream* out) {
    *out << bad.name;
}

const char* const noMusic = "Error!\nFile Not Found\n";
const char* const track = musicFileName;
// More than 2 GiB: the length does not fit the signed 32-bit count.
const off_t sparseBytes = off_t(3) << 30;
const int runMs = 1500;

const BadFile badFiles[] = {
    {"TrackMissing", track, missing, noMusic, false},
    {"TrackEmpty", track, empty, "", false},
    {"TrackOneByte", track, oneByte, "", false},
    {"TrackTruncated", track, truncated, "", false},
    {"TrackRandomBody", track, randomBody, "", false},
    {"TrackDirectory", track, directory, noMusic, false},
    {"TrackUnreadable", track, unreadable, noMusic, false},
    {"TrackSparsePast2GiB", track, sparse, "", false},
    {"CardMissing", "qel.png", missing, "", false},
    {"CardEmpty", "hello.png", empty, "", false},
    {"CardOneByte", "dates.png", oneByte, "", false},
    {"CardTruncated", "bb.png", truncated, "", true},
    {"CardRandomBody", "qel.png", randomBody, "", true},
    {"CardDirectory", "hello.png", directory, "", false},
    {"CardUnreadable", "dates.png", unreadable, "", false},
};

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file's own signature (PNG, or an MPEG audio frame header) and then 4 KiB of noise.
std::string randomBytesAfterSignature(bool png) {
    std::string bytes =
        png ? std::string("\x89PNG\r\n\x1a\n", 8) : std::string("\xff\xfb\x90\x64", 4);
    std::mt19937 noise(20240607);
    for (int i = 0; i < 4096; ++i) {
        bytes.push_back(static_cast<char>(noise() & 0xff));
    }
    return bytes;
}

void spoil(const std::string& path, BadKind kind, bool png) {
    const std::string good = readFile(path);
    switch (kind) {
    case missing:
        unlink(path.c_str());
        break;
    case empty:
        writeBytes(path, "");
        break;
    case oneByte:
        writeBytes(path, good.substr(0, 1));
        break;
    case truncated:
        writeBytes(path, good.substr(0, good.size() / 2));
        break;
    case randomBody:
        writeBytes(path, randomBytesAfterSignature(png));
        break;
    case directory:
        unlink(path.c_str());
        mkdir(path.c_str(), 0755);
        break;
    case unreadable:
        chmod(path.c_str(), 0);
        break;
    case sparse:
        ASSERT_EQ(truncate(path.c_str(), sparseBytes), 0);
        break;
    }
}

class BadDataTest : public ::testing::TestWithParam<BadFile> {
  protected:
    void SetUp() override {
        dir = makeWorkDir();
        std::string why;
        if (!writeShowData(dir, &why)) {
            GTEST_SKIP() << why;
        }
        server = startXServer("1024x768x24");
        ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    }
    void TearDown() override {
        stopXServer(server);
        removeTree(dir);
    }
    std::string dir;
    XServer server;
};

TEST_P(BadDataTest, ShowRunsAndWritesOnlyItsOwnMessages) {
    const BadFile& bad = GetParam();
    const bool png = std::string(bad.file) != track;
    spoil(dir + "/data/" + bad.file, bad.kind, png);
    ShowOptions options;
    options.display = server.display;
    // Root reads any file whatever its mode: the unreadable case runs without that power.
    options.obeyFileModes = bad.kind == unreadable;
    pid_t show = startShow(dir, options);
    ASSERT_GT(show, 0);
    ASSERT_TRUE(answerStartQuestion(server.display, false, dir + "/stderr.txt"))
        << readFile(dir + "/stderr.txt");
    XWindow window;
    ASSERT_TRUE(waitForWindow(server.display, firstTitle, 30000, &window))
        << describeWindows(server.display) << "\n"
        << readFile(dir + "/stderr.txt");
    usleep(runMs * 1000);
    EXPECT_TRUE(isRunning(show)) << "the show did not keep running";
    EXPECT_EQ(endWithEscape(server.display, window, show), 0);
    const std::string out = readFile(dir + "/stdout.txt");
    const std::string err = readFile(dir + "/stderr.txt");
    EXPECT_EQ(out, bad.stdoutText);
    EXPECT_EQ(err.find("libpng error: ") != std::string::npos, bad.libpngError) << err;
    if (!bad.libpngError) {
        EXPECT_EQ(err.find("libpng"), std::string::npos) << err;
    }
    EXPECT_FALSE(hasSanitizerReport(err)) << err;
    EXPECT_TRUE(listWindows(server.display).empty()) << "a window outlived the show";
}

INSTANTIATE_TEST_SUITE_P(Files, BadDataTest, ::testing::ValuesIn(badFiles),
                         [](const ::testing::TestParamInfo<BadFile>& info) {
                             return std::string(info.param.name);
                         });

// The offline renderer at 10 s, where card 0 is on screen: a card 0 that cannot be loaded
// draws exactly as a white picture would (GL's default texture, with no picture).
const int cardShownMs = 10000;

struct CardCase {
    const char* name;
    BadKind kind;
};

const CardCase cardCases[] = {
    {"Missing", missing},       {"Empty", empty},         {"Truncated", truncated},
    {"RandomBody", randomBody}, {"Directory", directory},
};

std::string renderAtCardTime(const std::string& dir, const std::string& name) {
    const std::string out = dir + "/" + name + ".png";
    const std::string command = std::string("'") + LANTERNFALL_RENDER_BIN + "' --at " +
                                std::to_string(cardShownMs) + " --png '" + out + "' --data '" +
                                dir + "/data' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? readFile(out) : std::string();
}

class BadCardRenderTest : public ::testing::TestWithParam<CardCase> {};

TEST_P(BadCardRenderTest, DrawsAsAWhiteCard) {
    const std::string dir = makeWorkDir();
    mkdir((dir + "/data").c_str(), 0755);
    for (const char* card : cardFileNames) {
        writeCard(dir + "/data/" + card, 40, 90, 200);
    }
    const std::string coloured = renderAtCardTime(dir, "coloured");
    writeCard(dir + "/data/qel.png", 255, 255, 255);
    const std::string white = renderAtCardTime(dir, "white");
    spoil(dir + "/data/qel.png", GetParam().kind, true);
    const std::string bad = renderAtCardTime(dir, "bad");
    removeTree(dir);
    ASSERT_FALSE(coloured.empty());
    ASSERT_FALSE(white.empty());
    ASSERT_NE(coloured, white) << "card 0 is not on screen at " << cardShownMs << " ms";
    EXPECT_EQ(bad, white);
}

INSTANTIATE_TEST_SUITE_P(CardZero, BadCardRenderTest, ::testing::ValuesIn(cardCases),
                         [](const ::testing::TestParamInfo<CardCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
