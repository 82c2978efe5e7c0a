// The sound core's seek on a scripted output: the output's queue dropped, the pulls from the
// seek on carrying nothing of the music before it and the seek's music from its first frame,
// and the heard clock holding the seek's target until the output's pairs show it played; and
// a pause and a resume, which drop the queue as a seek does; the core's wait for an output to get
// ready, and the pair it keeps from the output's reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/core/sound_core.h"
#include "platform/sound/scripted/sound_device_scripted.h"
#include "platform/sound/sound.h"
#include "tests/sound/fixture_track.h"
#include "tests/support/processes.h"

namespace {

const unsigned int streamMode = FSOUND_LOADMEMORY | FSOUND_MPEGACCURATE | FSOUND_DEFAULT_FORMAT;
// Largest RMS difference, in 16-bit units, from the source that still counts as the same
// music (lossy coding); one frame off on these chirps gives over 1000.
const double sameMusicRms = 300.0;
const int seekMs = 600;
const int64_t seekFrame = 26460; // 600 ms

int64_t framesOfMs(int ms) {
    return static_cast<int64_t>(ms) * fixtureRateHz / 1000;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool silent(const std::vector<int16_t>& audio) {
    return std::all_of(audio.begin(), audio.end(), [](int16_t s) { return s == 0; });
}

int dropCalls() {
    const std::vector<std::string>& calls = scriptedDeviceCalls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), "drop()"));
}

class SoundCoreSeekTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::string dir = makeScratchDir("lanternfall-sound-core");
        ASSERT_FALSE(dir.empty());
        const std::string mp3 = makeFixtureTrack(dir);
        if (!mp3.empty()) {
            track = readFileBytes(mp3);
        }
        removeTree(dir);
    }

    void TearDown() override {
        FSOUND_Close();
    }

    // The fixture track playing from its start on the given output.
    void play(const SoundDevice& device) {
        ASSERT_FALSE(track.empty()) << "no fixture track (lame missing?)";
        ASSERT_TRUE(soundCoreInitOn(&device, fixtureRateHz, 4));
        clearScriptedDeviceCalls();
        stream = FSOUND_Stream_Open(track.data(), streamMode, 0, static_cast<int>(track.size()));
        ASSERT_NE(stream, nullptr);
        channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0);
        ASSERT_GE(channel, 0);
    }

    static std::vector<char> track;
    FSOUND_STREAM* stream = nullptr;
    int channel = -1;
};

std::vector<char> SoundCoreSeekTest::track;

// With a drop and without, the pull after the seek is the target from its first frame; with
// one, the core drops the queue once, and what is pulled before the queue is gone (also after
// a drop that returned before) is silence: neither the music before the seek nor target frames
// that would be dropped.
TEST_F(SoundCoreSeekTest, PullsAfterASeekCarryTheTargetFromItsFirstFrame) {
    struct Case {
        const char* name;
        const SoundDevice* device;
        int drops;
        bool deferred; // the drop returns before the queue is gone
    };
    for (const Case& c : {Case{"a drop", &scriptedSoundDevice, 1, false},
                          Case{"a drop done later", &scriptedSoundDevice, 1, true},
                          Case{"no drop", &scriptedSoundDeviceWithoutDrop, 0, false}}) {
        SCOPED_TRACE(c.name);
        setScriptedDropDeferred(c.deferred);
        play(*c.device);
        const int64_t before = framesOfMs(100);
        const std::vector<int16_t> old = pullScripted(static_cast<int>(before));
        ASSERT_LT(rmsAgainstSource(old, 0, 0, before), sameMusicRms);
        ASSERT_EQ(FSOUND_Stream_SetTime(stream, seekMs), 1);
        EXPECT_EQ(dropCalls(), c.drops);
        if (c.drops == 1) {
            EXPECT_TRUE(silent(scriptedPulledInDrop()));
        }
        if (c.deferred) {
            EXPECT_TRUE(silent(pullScripted(1024)));
            finishScriptedDrop();
        }
        const int64_t count = 4096;
        const std::vector<int16_t> after = pullScripted(static_cast<int>(count));
        EXPECT_LT(rmsAgainstSource(after, 0, seekFrame, count), sameMusicRms);
        FSOUND_Close();
    }
    setScriptedDropDeferred(false);
}

// After the drop the heard clock starts afresh from the output's pairs: the target holds while
// no pair tells of it (also once the old pairs' line would have reached it) and while the
// output still plays what it could not drop, then runs on from it as it is heard.
TEST_F(SoundCoreSeekTest, HeardClockHoldsTheTargetUntilTheOutputPlaysIt) {
    play(scriptedSoundDevice);
    // 200 ms pulled, 100 ms of it heard: 100 ms queued. (The sleeps may last longer on a
    // loaded host: every bound below allows for that.)
    pullScripted(static_cast<int>(framesOfMs(200)));
    sleepMs(100);
    const int64_t heardNs = steadyNowNs();
    reportScripted(framesOfMs(100), heardNs);
    const int beforeSeek = FSOUND_Stream_GetTime(stream);
    EXPECT_GE(beforeSeek, 100);
    EXPECT_LE(beforeSeek, 101 + static_cast<double>(steadyNowNs() - heardNs) / 1e6);

    ASSERT_EQ(FSOUND_Stream_SetTime(stream, seekMs), 1);
    EXPECT_EQ(FSOUND_Stream_GetTime(stream), seekMs);
    const int64_t dropAt = soundCorePulledFrames(); // the frames pulled before the queue went
    // The target is pulled and queued; for 150 ms no pair comes, longer than the old queue.
    pullScripted(static_cast<int>(framesOfMs(200)));
    sleepMs(150);
    EXPECT_EQ(FSOUND_Stream_GetTime(stream), seekMs);
    // The output still plays 10 ms of what it held: the target is not heard yet.
    const int64_t stillOldNs = steadyNowNs();
    reportScripted(dropAt - framesOfMs(10), stillOldNs);
    EXPECT_EQ(FSOUND_Stream_GetTime(stream), seekMs);
    // 30 ms on, 20 ms of the target heard.
    sleepMs(30);
    const int64_t pairNs = stillOldNs + 30000000;
    reportScripted(dropAt + framesOfMs(20), pairNs);
    const int heard = FSOUND_Stream_GetTime(stream);
    const double sincePairMs = static_cast<double>(steadyNowNs() - pairNs) / 1e6;
    EXPECT_GE(heard, seekMs + 19);
    EXPECT_LE(heard, seekMs + 20 + sincePairMs + 2);
}

// A pause and a resume each drop what the output keeps queued, where it can, as a seek does: the
// music queued before the pause is not heard after it, and the resume is heard at once, not
// after the silence pulled while paused. With a drop and without, the pulls after the resume
// carry the music from the held position on.
TEST_F(SoundCoreSeekTest, PauseAndResumeDropTheQueueAndResumeFromTheHeldFrame) {
    struct Case {
        const char* name;
        const SoundDevice* device;
        int dropsAtEach;
    };
    for (const Case& c : {Case{"a drop", &scriptedSoundDevice, 1},
                          Case{"no drop", &scriptedSoundDeviceWithoutDrop, 0}}) {
        SCOPED_TRACE(c.name);
        play(*c.device);
        // 300 ms pulled, 100 ms of it heard: 200 ms queued.
        pullScripted(static_cast<int>(framesOfMs(300)));
        reportScripted(framesOfMs(100), steadyNowNs());
        ASSERT_EQ(FSOUND_SetPaused(channel, 1), 1);
        EXPECT_EQ(dropCalls(), c.dropsAtEach);
        const int held = FSOUND_Stream_GetTime(stream);
        EXPECT_GE(held, 100);
        EXPECT_LT(held, 300);
        EXPECT_TRUE(silent(pullScripted(static_cast<int>(framesOfMs(200)))));
        ASSERT_EQ(FSOUND_SetPaused(channel, 0), 1);
        EXPECT_EQ(dropCalls(), 2 * c.dropsAtEach);
        // The held position is a whole millisecond at or before the frame the music goes on
        // from.
        const int64_t count = 4096;
        const std::vector<int16_t> after = pullScripted(static_cast<int>(count));
        const int64_t heldFrame = framesOfMs(held);
        bool resumed = false;
        for (int64_t from = heldFrame; from <= heldFrame + framesOfMs(1) + 1 && !resumed; ++from) {
            resumed = rmsAgainstSource(after, 0, from, count) < sameMusicRms;
        }
        EXPECT_TRUE(resumed) << "the music after the resume is not the track from " << held
                             << " ms";
        FSOUND_Close();
    }
}

} // namespace

// The core's wait for an output on its way to playing: ready after a few looks, it plays; failed
// or never ready within the open time, the core closes it and FSOUND_Init fails (the scripted
// order holds no other output).
TEST(SoundCoreOpenTest, WaitsForTheOutputAndClosesOneThatDoesNotGetReady) {
    struct Case {
        const char* name;
        int looksWaiting;
        SoundOpening then;
        bool opens;
    };
    const int neverReady = soundOpenTimeoutMs / soundOpenPollMs + 2;
    for (const Case& c : {Case{"ready at the fourth look", 3, soundOpenReady, true},
                          Case{"failed at the third look", 2, soundOpenFailed, false},
                          Case{"never ready", neverReady, soundOpenReady, false}}) {
        SCOPED_TRACE(c.name);
        scriptOpening(c.looksWaiting, c.then);
        clearScriptedDeviceCalls();
        EXPECT_EQ(soundCoreInitOn(&scriptedSoundDeviceOpening, fixtureRateHz, 4), c.opens);
        const std::vector<std::string>& calls = scriptedDeviceCalls();
        const int looks = static_cast<int>(std::count(calls.begin(), calls.end(), "opening()"));
        if (c.looksWaiting < neverReady) {
            EXPECT_EQ(looks, c.looksWaiting + 1);
        } else {
            EXPECT_GE(looks, soundOpenTimeoutMs / soundOpenPollMs / 2);
        }
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "close()"), c.opens ? 0 : 1);
        EXPECT_STREQ(soundOutputName(), c.opens ? "scripted" : "");
        FSOUND_Close();
    }
    scriptOpening(0, soundOpenReady);
}

// The pair the core keeps from an output's reports: every report, but where the output's count
// moves in steps a count that stands still keeps the moment it first got there; a count that
// moves, the new moment; a drop forgets it; and once the output reports its server gone no pair
// is given and the output counts as none.
TEST(SoundCoreReportTest, TakesEachReportOrEachStepsCornerForgetsAtADropAndStopsWhenGone) {
    struct Case {
        const char* name;
        const SoundDevice* device;
        bool keepsCorner;
    };
    for (const Case& c : {Case{"every report", &scriptedSoundDevice, false},
                          Case{"a count in steps", &scriptedSoundDeviceStepped, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(soundCoreInitOn(c.device, fixtureRateHz, 4));
        const int64_t startNs = steadyNowNs();
        const int64_t treadNs = startNs + 20000000;
        TimingPair pair = {0, 0};
        double heard = 0.0;
        EXPECT_FALSE(soundCoreCompare(startNs, &pair, &heard)) << "a pair before any report";

        reportScripted(4410, startNs);
        reportScripted(4410, treadNs);
        ASSERT_TRUE(soundCoreCompare(startNs, &pair, &heard));
        EXPECT_EQ(pair.frame, 4410);
        EXPECT_EQ(pair.ns, c.keepsCorner ? startNs : treadNs);

        reportScripted(8820, startNs + 100000000);
        ASSERT_TRUE(soundCoreCompare(startNs, &pair, &heard));
        EXPECT_EQ(pair.frame, 8820);
        EXPECT_EQ(pair.ns, startNs + 100000000);

        soundCoreDropped();
        EXPECT_FALSE(soundCoreCompare(startNs, &pair, &heard)) << "a pair from before the drop";
        reportScripted(8820, startNs + 150000000);
        ASSERT_TRUE(soundCoreCompare(startNs, &pair, &heard)) << "the count after a drop is new";
        EXPECT_EQ(pair.ns, startNs + 150000000);

        soundCoreGone();
        reportScripted(13230, startNs + 200000000);
        EXPECT_FALSE(soundCoreCompare(startNs, &pair, &heard));
        EXPECT_STREQ(soundOutputName(), "");
        FSOUND_Close();
    }
}

// Each report goes into the heard clock once: a late report far off the line is held back, and
// neither a position query with no report after it nor the same report again (a server's report
// read twice) makes it agree with itself.
TEST(SoundCoreReportTest, ALateReportIsHeldBackUntilAnotherAgrees) {
    ASSERT_TRUE(soundCoreInitOn(&scriptedSoundDevice, fixtureRateHz, 4));
    const int64_t startNs = steadyNowNs();
    const int64_t msNs = 1000000;
    TimingPair pair = {0, 0};
    double heard = 0.0;
    for (int i = 0; i < 3; ++i) {
        reportScripted(framesOfMs(100 * i), startNs + 100 * i * msNs);
        ASSERT_TRUE(soundCoreCompare(startNs, &pair, &heard));
    }
    // A second of frames more than the line gives at 300 ms.
    reportScripted(framesOfMs(1300), startNs + 300 * msNs);
    for (int query = 0; query < 3; ++query) {
        SCOPED_TRACE(query);
        if (query == 2) {
            reportScripted(framesOfMs(1300), startNs + 300 * msNs);
        }
        ASSERT_TRUE(soundCoreCompare(startNs + 300 * msNs, &pair, &heard));
        EXPECT_NEAR(heard, static_cast<double>(framesOfMs(300)), framesOfMs(1));
    }
    FSOUND_Close();
}
