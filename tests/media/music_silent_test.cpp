// The show without music, on the real sound layer: with the track missing or undecodable, or
// no audio device, the clock still runs in real time from music start, and seeks move it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "media/music.h"
#include "tests/support/processes.h"
#include "tests/sound/fixture_track.h"

namespace {

// Plays out music start in a child process for three set-ups that leave no stream, and judges it
// by text lines. The parent lays out a scratch directory with or without a track; the child points
// the audio environment into it, starts the music and reports each clock reading under a key. The
// parent looks those keys up once the child has ended. Order matters in the child: environment and
// directory first, then music start, since the readings build on one another.
enum class Track { missing, garbage, fixture };

struct SilentCase {
    const char* name;
    Track track;
    const char* audioDriver; // SDL_AUDIODRIVER for the run
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SilentCase.
void PrintTo(const SilentCase& silent, std::ostream* out) {
    *out << silent.name;
}

const int waitMs = 200;
const int seekMs = 5000;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// In the child: music start, then the clock read around waits and seeks.
void readSilentClock(const std::string& dir, const char* driver, std::vector<std::string>& out) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    // No sound server either: the outputs tried before SDL find none.
    setenv("PULSE_SERVER", ("unix:" + dir + "/no-server").c_str(), 1);
    setenv("PIPEWIRE_RUNTIME_DIR", (dir + "/no-server").c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", (dir + "/out.raw").c_str(), 1);
    // The track lies in data/ under dir, so the child has to stand there before music start.
    if (chdir(dir.c_str()) != 0 || std::freopen("stdout.txt", "w", stdout) == nullptr) {
        out.push_back("setup failed");
        return;
    }
    startMusic();
    out.push_back("stream " + std::string(musicStream == nullptr ? "none" : "open"));
    out.push_back("channel " + std::to_string(musicChannel));
    out.push_back("start " + std::to_string(musicPositionMs()));
    sleepMs(waitMs);
    out.push_back("waited " + std::to_string(musicPositionMs()));
    seekMusicMs(seekMs);
    out.push_back("seeked " + std::to_string(musicPositionMs()));
    sleepMs(waitMs);
    out.push_back("seekedWaited " + std::to_string(musicPositionMs()));
    seekMusicMs(-400);
    out.push_back("negative " + std::to_string(musicPositionMs()));
}

class MusicSilentTest : public ::testing::TestWithParam<SilentCase> {};

TEST_P(MusicSilentTest, ClockRunsInRealTimeAndSeeks) {
    const SilentCase& silent = GetParam();
    std::string dir = makeScratchDir("lanternfall-media");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/data'").c_str()), 0);
    std::string path = dir + "/data/" + musicFileName;
    if (silent.track == Track::garbage) {
        // An MPEG audio frame header begins with eleven set bits; 'x' is 0x78, so the file can be
        // read but holds no frame.
        std::ofstream(path) << std::string(20000, 'x');
    } else if (silent.track == Track::fixture) {
        std::string mp3 = makeFixtureTrack(dir);
        if (mp3.empty()) {
            GTEST_SKIP() << "no fixture track (lame missing?)";
        }
        ASSERT_EQ(std::rename(mp3.c_str(), path.c_str()), 0);
    }
    std::vector<std::string> lines = runInChild(
        [&](std::vector<std::string>& out) { readSilentClock(dir, silent.audioDriver, out); });
    removeTree(dir);

    // The child's exit status comes as the last line; a crash stops the test here, before readings
    // that may be absent are parsed.
    ASSERT_EQ(lines.back(), "exit 0");
    EXPECT_EQ(reported(lines, "stream"), "none");
    EXPECT_LT(std::stoi(reported(lines, "channel")), 0);
    int start = std::stoi(reported(lines, "start"));
    int waited = std::stoi(reported(lines, "waited"));
    int seeked = std::stoi(reported(lines, "seeked"));
    int seekedWaited = std::stoi(reported(lines, "seekedWaited"));
    EXPECT_GE(start, 0);
    EXPECT_LT(start, waitMs);
    // Whole-millisecond readings get 1 ms of slack, so 199 passes. There is no upper limit, as a
    // sleep may overrun on a busy host.
    EXPECT_GE(waited - start, waitMs - 1);
    EXPECT_GE(seeked, seekMs);
    EXPECT_LT(seeked, seekMs + waitMs);
    EXPECT_GE(seekedWaited - seeked, waitMs - 1);
    // The seek to -400 has to land at 0: a clock that took the target as given would read about
    // -400 here.
    EXPECT_GE(std::stoi(reported(lines, "negative")), 0);
    EXPECT_LT(std::stoi(reported(lines, "negative")), waitMs);
}

// Each case has one cause: the bad tracks run on the disk driver, and the unknown driver gets a
// good track.
INSTANTIATE_TEST_SUITE_P(
    Causes, MusicSilentTest,
    ::testing::Values(SilentCase{"missingTrack", Track::missing, "disk"},
                      SilentCase{"undecodableTrack", Track::garbage, "disk"},
                      SilentCase{"noAudioDevice", Track::fixture, "no-such-driver"}),
    [](const ::testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.name); });

} // namespace
