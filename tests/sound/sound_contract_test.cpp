// The sound library's contract, the same against every output: what the output played (a
// recording of it, made by the runner) is the fixture track from its first sample to its exact
// end, the position follows what was played, seeks, pause and the end of the track move music
// and position together, the silent clock runs without a device or a track, and the show goes
// on from where it was when the server goes away. The runner (tests/sound/run-sound.sh, or
// run-sound-wine.sh under Wine) starts the server and names in the environment:
//   LANTERNFALL_FIXTURE_MP3 the fixture track; LANTERNFALL_CAPTURE the recording of what the output
//   played; LANTERNFALL_SOUND_DEVICE the output to open alone; LANTERNFALL_STOP_SERVER a command
//   that stops the server; LANTERNFALL_EXPECT_OUTPUT the output the system's order must pick;
//   LANTERNFALL_EXPECT_NO_DEVICE=1 when there is no output at all; LANTERNFALL_POSITION_LEAD_MS,
//   LANTERNFALL_POSITION_LAG_MS and LANTERNFALL_POSITION_SPREAD_MS how far the position may lead or
//   trail the recording and wander against it; LANTERNFALL_SEEK_WITHIN_MS how far after a seek its
//   music is looked for in the recording; LANTERNFALL_SEEK_HEARD_MS how soon after a seek its first
//   sample must be there (the output's stated time); LANTERNFALL_RECORDING_LATE_MS how far the
//   recording may trail its own pace before it counts as late.
// In a page (tests/sound/sound_contract.test.js) the names come from the page's address, and the
// recording is a file of the page's that its runner appends to as the monitor delivers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#include "platform/sound/sound.h"
#include "tests/sound/fixture_track.h"
#include "tests/sound/sound_contract_output.h"

namespace {

const unsigned int streamMode = FSOUND_LOADMEMORY | FSOUND_MPEGACCURATE | FSOUND_DEFAULT_FORMAT;
// Largest RMS difference, in 16-bit units, between played audio and the source that still
// counts as the same music (lossy coding); one frame of lag on these chirps gives over 1000.
const double sameMusicRms = 300.0;
const int64_t compareBlock = 2048;
const int matchBlocks = 4;
// A reading moves at most this far beyond the time since the one before, plus 1 ms for the
// rounding of both readings to whole milliseconds.
const double maxLeadMs = 5.0 + 1.0;
// A loaded host can let the output run dry: the sink then plays silence in the music, a run of
// at least gapFrames zero frames, which the chirps never hold. Such a playback is made again,
// up to playbackAttempts times in all, before its recording counts.
const int64_t gapFrames = 64;
const int playbackAttempts = 6;
// How long the recorder may take to hand over what the sink played, in milliseconds.
const int recorderSettleMs = 100;
// Where the music of a seek (or of a resume) is looked for in the recording: from the
// recording's length at the seek up to LANTERNFALL_SEEK_WITHIN_MS later (what the output keeps
// queued, the server's latency, a slow host).
const double seekWithinMs = 700.0;
// The quick first look of a search, in frames, before a whole stretch is compared.
const int64_t quickLookFrames = 64;
// How soon after a seek its first sample is in the recording when the runner states no time
// for its output: what the output keeps queued once dropped, and the recorder's own lag.
const double seekHeardMs = 30.0;
// Between the recording's length at a seek and the seek's first sample, the recording holds
// the music from before the seek running on, then silence: at most this many stretches of
// quickLookFrames hold anything else (where the one gives way to the other).
const int otherStretches = 2;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

double environmentMs(const char* name, double fallback) {
    const std::string value = environment(name);
    return value.empty() ? fallback : std::atof(value.c_str());
}

double nowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// In a page the wait gives the page's thread back: the output's top-ups and the recording's
// arrivals run on it.
void sleepMs(int ms) {
#ifdef __EMSCRIPTEN__
    emscripten_sleep(static_cast<unsigned int>(ms));
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
#endif
}

double msOfFrames(int64_t frames) {
    return static_cast<double>(frames) * 1000.0 / fixtureRateHz;
}

// A recording that keeps up grows at the mixing rate: one that trails its own pace by more than
// LANTERNFALL_RECORDING_LATE_MS came late, from a starved recorder or server that hands the music
// over in a burst afterwards, and its length then is not where the output stood. A runner that
// states no such time has a recording whose pace tells nothing: it never counts as late.
double recordingLateLimitMs() {
    return environmentMs("LANTERNFALL_RECORDING_LATE_MS", INFINITY);
}

int64_t seekSearchFrames() {
    return static_cast<int64_t>(environmentMs("LANTERNFALL_SEEK_WITHIN_MS", seekWithinMs) *
                                fixtureRateHz / 1000.0);
}

// The first frame at or after from (and before to) of audio that carries the source from one of
// the source frames in [sourceFrom, sourceTo] for count frames; -1 for none.
int64_t findSource(const std::vector<int16_t>& audio, int64_t from, int64_t to, int64_t sourceFrom,
                   int64_t sourceTo, int64_t count) {
    const int64_t frames = static_cast<int64_t>(audio.size()) / 2;
    for (int64_t at = std::max<int64_t>(from, 0); at < to && at + count <= frames; ++at) {
        for (int64_t source = sourceFrom; source <= sourceTo; ++source) {
            if (rmsAgainstSource(audio, at, source, quickLookFrames) < sameMusicRms &&
                rmsAgainstSource(audio, at, source, count) < sameMusicRms) {
                return at;
            }
        }
    }
    return -1;
}

// Stretches of quickLookFrames in [from, to) of audio that are neither silence nor the source
// running on from sourceAt at from.
int stretchesOtherThan(const std::vector<int16_t>& audio, int64_t from, int64_t to,
                       int64_t sourceAt) {
    int other = 0;
    for (int64_t at = from; at + quickLookFrames <= to; at += quickLookFrames) {
        bool silent = true;
        for (int64_t i = at * 2; i < (at + quickLookFrames) * 2 && silent; ++i) {
            silent = audio[static_cast<size_t>(i)] == 0;
        }
        if (!silent &&
            rmsAgainstSource(audio, at, sourceAt + (at - from), quickLookFrames) >= sameMusicRms) {
            ++other;
        }
    }
    return other;
}

// The source frame that audio carries at frame at, for quickLookFrames: the closest match of the
// whole track; -1 where nothing of it matches (silence, a gap).
int64_t sourceAt(const std::vector<int16_t>& audio, int64_t at) {
    int64_t best = -1;
    double bestRms = sameMusicRms;
    for (int64_t source = 0; source + quickLookFrames <= fixtureFrames; ++source) {
        const double rms = rmsAgainstSource(audio, at, source, quickLookFrames);
        if (rms < bestRms) {
            best = source;
            bestRms = rms;
        }
    }
    return best;
}

// Stretches of quickLookFrames between a seek (the recording's length at it) and its music in
// the recording that are neither silence nor the music from before the seek running on: from
// the source frame the recording held where it stood at the seek (after any gap in it), or
// else from where the music started.
int stretchesBetween(const std::vector<int16_t>& audio, int64_t recordedAtSeek, int64_t found,
                     int64_t start) {
    const int64_t before = sourceAt(audio, recordedAtSeek - quickLookFrames);
    const int64_t runningOn = before >= 0 ? before + quickLookFrames : recordedAtSeek - start;
    return stretchesOtherThan(audio, recordedAtSeek, found, runningOn);
}

// The longest run of silent frames in [from, to) of audio.
int64_t longestSilence(const std::vector<int16_t>& audio, int64_t from, int64_t to) {
    const int64_t end = std::min(to, static_cast<int64_t>(audio.size()) / 2);
    int64_t run = 0, longest = 0;
    for (int64_t f = std::max<int64_t>(from, 0); f < end; ++f) {
        const bool silent =
            audio[static_cast<size_t>(f * 2)] == 0 && audio[static_cast<size_t>(f * 2 + 1)] == 0;
        run = silent ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

class SoundContractTest : public ::testing::Test {
  protected:
    struct Poll {
        int positionMs;
        int64_t recordedFrames; // since the playback started
        double beforeMs;        // steady clock just before the reading
        double afterMs;         // and just after it
    };

    static std::vector<char> track;

    static void SetUpTestSuite() {
        if (track.empty()) {
            track = fixtureTrack();
        }
    }

    void SetUp() override {
        ASSERT_FALSE(track.empty())
            << "no fixture track: the runner names it in LANTERNFALL_FIXTURE_MP3";
        capturePath = environment("LANTERNFALL_CAPTURE");
        ASSERT_FALSE(capturePath.empty())
            << "the runner names the recording in LANTERNFALL_CAPTURE";
        startPlayback();
    }

    void TearDown() override {
        FSOUND_Close();
    }

    // The fixture track playing from its start on a freshly opened output.
    void startPlayback() {
        FSOUND_Close();
        ASSERT_TRUE(initContractOutput(fixtureRateHz, 32)) << "no sound output";
        stream = FSOUND_Stream_Open(track.data(), streamMode, 0, static_cast<int>(track.size()));
        ASSERT_NE(stream, nullptr);
        recordedAtStart = fileFrames();
        channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 1);
        ASSERT_GE(channel, 0);
        ASSERT_EQ(FSOUND_SetPaused(channel, 0), 1);
    }

    // Whether the recording holds a gap of silence in [from, to): the output ran dry. While
    // attempts remain, the playback then starts again and true comes back.
    bool ranDry(const std::vector<int16_t>& audio, int64_t from, int64_t to, int attempt) {
        return longestSilence(audio, from, to) >= gapFrames &&
               playAgain("the output ran dry (a loaded host)", attempt);
    }

    // While attempts remain, says why and starts the playback again: true when it did.
    bool playAgain(const char* why, int attempt) {
        if (attempt + 1 >= playbackAttempts) {
            return false;
        }
        std::printf("%s; playing again\n", why);
        // What the sink played of this playback reaches the recording a little later: the next
        // playback's recording starts after it.
        FSOUND_Close();
        sleepMs(recorderSettleMs);
        startPlayback();
        return true;
    }

    int64_t fileFrames() const {
        std::ifstream in(capturePath, std::ios::binary | std::ios::ate);
        return in ? static_cast<int64_t>(in.tellg()) / 4 : 0;
    }

    int64_t recordedFrames() const {
        return fileFrames() - recordedAtStart;
    }

    // A reading with the recording's length at that moment, taken with no growth around it.
    Poll poll() {
        for (;;) {
            const int64_t before = recordedFrames();
            const double beforeMs = nowMs();
            const int position = FSOUND_Stream_GetTime(stream);
            const double afterMs = nowMs();
            if (recordedFrames() == before) {
                return {position, before, beforeMs, afterMs};
            }
        }
    }

    // How far the recording at poll at trails its own pace, in milliseconds: the most it is
    // ahead of a line at the mixing rate through any of polls, less where it is at at. The
    // sink plays in real time, so a recording that is late at one poll catches up later.
    static double recordingLateMs(const std::vector<Poll>& polls, const Poll& at) {
        const auto aheadMs = [](const Poll& p) {
            return msOfFrames(p.recordedFrames) - p.beforeMs;
        };
        double most = aheadMs(at);
        for (const Poll& p : polls) {
            most = std::max(most, aheadMs(p));
        }
        return most - aheadMs(at);
    }

    // Polls about every millisecond for ms milliseconds.
    std::vector<Poll> pollFor(int ms) {
        std::vector<Poll> polls;
        const double end = nowMs() + ms;
        while (nowMs() < end) {
            polls.push_back(poll());
            sleepMs(1);
        }
        return polls;
    }

    // The recording from this playback's start on.
    std::vector<int16_t> recorded() const {
        std::vector<char> bytes = readFileBytes(capturePath);
        const size_t from = static_cast<size_t>(recordedAtStart) * 4;
        std::vector<int16_t> samples(bytes.size() > from ? (bytes.size() - from) / 2 : 0);
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                  bytes.begin() + static_cast<std::ptrdiff_t>(from + samples.size() * 2),
                  reinterpret_cast<char*>(samples.data()));
        return samples;
    }

    // The first frame that is not silence: the first sample of the music (the fixture's first
    // samples are far from zero).
    static int64_t musicStart(const std::vector<int16_t>& audio) {
        for (size_t i = 0; i < audio.size(); ++i) {
            if (audio[i] != 0) {
                return static_cast<int64_t>(i / 2);
            }
        }
        return -1;
    }

    // Smooth: never back, and never further on than the time passed plus maxLeadMs.
    static void expectSmooth(const std::vector<Poll>& polls) {
        for (size_t i = 1; i < polls.size(); ++i) {
            ASSERT_GE(polls[i].positionMs, polls[i - 1].positionMs) << "poll " << i;
            const double step = polls[i].positionMs - polls[i - 1].positionMs;
            EXPECT_LE(step, polls[i].afterMs - polls[i - 1].beforeMs + maxLeadMs) << "poll " << i;
        }
    }

    std::string capturePath;
    int64_t recordedAtStart = 0;
    FSOUND_STREAM* stream = nullptr;
    int channel = -1;
};

std::vector<char> SoundContractTest::track;

TEST_F(SoundContractTest, OutputSoundsTheTrackFromItsFirstSampleThenSilence) {
    const double afterEndMs = 400;
    std::vector<int16_t> audio;
    int64_t start = -1;
    for (int attempt = 0; attempt == 0 || ranDry(audio, start, start + fixtureFrames, attempt - 1);
         ++attempt) {
        pollFor(static_cast<int>(msOfFrames(fixtureFrames) + afterEndMs));
        audio = recorded();
        start = musicStart(audio);
    }
    ASSERT_GE(start, 0);
    const int64_t frames = static_cast<int64_t>(audio.size()) / 2;
    ASSERT_GE(frames - start, fixtureFrames + fixtureRateHz / 10);
    for (int64_t at = 0; at < fixtureFrames; at += compareBlock) {
        const int64_t count = std::min(compareBlock, fixtureFrames - at);
        ASSERT_LT(rmsAgainstSource(audio, start + at, at, count), sameMusicRms) << "frame " << at;
    }
    // After the last sample nothing more is heard: no encoder padding.
    for (int64_t i = (start + fixtureFrames) * 2; i < frames * 2; ++i) {
        ASSERT_EQ(audio[static_cast<size_t>(i)], 0) << "frame " << i / 2 - start;
    }
}

TEST_F(SoundContractTest, PositionFollowsWhatWasPlayed) {
    // At least this many readings are compared: a loaded host that gave the test fewer in the
    // time has the playback made again.
    const int minReadings = 100;
    std::vector<Poll> polls;
    std::vector<int16_t> audio;
    int64_t start = -1;
    int checked = 0, late = 0;
    double mostAhead = -1e9, mostBehind = 1e9;
    for (int attempt = 0;
         attempt == 0 || ranDry(audio, start, INT64_MAX, attempt - 1) ||
         (checked <= minReadings &&
          playAgain("too few readings of the position (a loaded host)", attempt - 1));
         ++attempt) {
        polls = pollFor(800);
        audio = recorded();
        start = musicStart(audio);
        checked = 0;
        late = 0;
        mostAhead = -1e9;
        mostBehind = 1e9;
        for (const Poll& p : polls) {
            const int64_t played = p.recordedFrames - start;
            if (start < 0 || played <= 0) {
                continue;
            }
            // Where the recording came late, its length does not tell what had been played.
            if (recordingLateMs(polls, p) > recordingLateLimitMs()) {
                ++late;
                continue;
            }
            const double aheadMs = p.positionMs - msOfFrames(played);
            mostAhead = std::max(mostAhead, aheadMs);
            mostBehind = std::min(mostBehind, aheadMs);
            ++checked;
        }
    }
    expectSmooth(polls);
    ASSERT_GE(start, 0);
    std::printf("position ahead of the recording: %.1f to %.1f ms over %d readings", mostBehind,
                mostAhead, checked);
    if (late > 0) {
        std::printf(" (%d more where the recording came late, a loaded host)", late);
    }
    std::printf("\n");
    EXPECT_GT(checked, minReadings);
    // The recording grows in the recorder's steps: the position keeps within a band that wide,
    // placed where the runner says this output's recording lags or leads what was heard.
    EXPECT_LE(mostAhead - mostBehind, environmentMs("LANTERNFALL_POSITION_SPREAD_MS", 46.4));
    EXPECT_LE(mostAhead, environmentMs("LANTERNFALL_POSITION_LEAD_MS", 106.4));
    EXPECT_GE(mostBehind, -environmentMs("LANTERNFALL_POSITION_LAG_MS", 1.0));
}

struct SeekCase {
    const char* name;
    int targetMs;
    int expectedMs;    // the position read back at once
    int64_t fromFrame; // the source frame heard after the seek
};

void PrintTo(const SeekCase& seek, std::ostream* out) {
    *out << seek.name << " to " << seek.targetMs << " ms";
}

class SoundContractSeekTest : public SoundContractTest,
                              public ::testing::WithParamInterface<SeekCase> {};

// The seek's music is looked for in the recording from where it stood at the seek: the first
// offset that carries the source from fromFrame for matchBlocks blocks.
TEST_P(SoundContractSeekTest, SeekMovesMusicAndPositionTogether) {
    const SeekCase& seek = GetParam();
    const int64_t count = compareBlock * matchBlocks;
    // The seek's music runs on without a break for the rest of the track from fromFrame.
    const int64_t musicAfterSeek = std::max<int64_t>(0, fixtureFrames - seek.fromFrame);
    int64_t recordedAtSeek = 0;
    Poll atSeek = {};
    std::vector<Poll> after;
    std::vector<int16_t> audio;
    int64_t start = -1, found = -1;
    // A dry output shows as a gap in the music before the seek, in the seek's music (looked
    // for from the seek on where that music is not found), or between the two where the music
    // before the seek goes on after it; between the two, the output's drop may leave silence.
    int other = 0; // stretches between the seek and its music that are neither
    // A recording late at the seek (its own pace says so) holds more of the music from before
    // the seek than the output played after it: that playback is made again too.
    double lateMs = 0;
    double seekCalledMs = 0;
    const auto seekMusicFrom = [&] { return found >= 0 ? found : recordedAtSeek; };
    for (int attempt = 0;
         attempt == 0 || ranDry(audio, start, recordedAtSeek, attempt - 1) ||
         ranDry(audio, seekMusicFrom(),
                seekMusicFrom() + musicAfterSeek + (found >= 0 ? 0 : seekSearchFrames()),
                attempt - 1) ||
         (other > otherStretches && ranDry(audio, recordedAtSeek, found, attempt - 1)) ||
         (lateMs > recordingLateLimitMs() &&
          playAgain("the recording came late after the seek (a loaded host)", attempt - 1));
         ++attempt) {
        std::vector<Poll> polls = pollFor(300);
        const Poll beforeSeek = poll();
        recordedAtSeek = beforeSeek.recordedFrames;
        seekCalledMs = nowMs();
        ASSERT_EQ(FSOUND_Stream_SetTime(stream, seek.targetMs), 1);
        atSeek = poll();
        after = pollFor(1000);
        polls.insert(polls.end(), after.begin(), after.end());
        audio = recorded();
        start = musicStart(audio);
        found = findSource(audio, recordedAtSeek, recordedAtSeek + seekSearchFrames(),
                           seek.fromFrame, seek.fromFrame, count);
        // The recording late anywhere from the seek until its music: a starved recorder or
        // server, whose delay shows in the recording as music heard after the seek.
        lateMs = recordingLateMs(polls, beforeSeek);
        for (const Poll& p : polls) {
            if (p.recordedFrames >= recordedAtSeek && (found < 0 || p.recordedFrames <= found)) {
                lateMs = std::max(lateMs, recordingLateMs(polls, p));
            }
        }
        other = found >= 0 ? stretchesBetween(audio, recordedAtSeek, found, start) : 0;
    }
    // Read back at once: the target, and on a host that took whole milliseconds to come back
    // from the seek to the reading, at most that much further on.
    const int sinceSeekMs = static_cast<int>(atSeek.afterMs - seekCalledMs);
    EXPECT_GE(atSeek.positionMs, seek.expectedMs);
    EXPECT_LE(atSeek.positionMs, seek.expectedMs + sinceSeekMs)
        << "the reading came " << atSeek.afterMs - seekCalledMs << " ms after the seek was called";
    expectSmooth(after);
    EXPECT_GT(after.back().positionMs, seek.expectedMs + 100);
    ASSERT_GE(found, 0) << "the source from frame " << seek.fromFrame
                        << " is not what the output played after the seek";
    // The music before the seek was the track's start, heard up to the jump.
    ASSERT_GE(start, 0);
    EXPECT_LT(start, recordedAtSeek);
    EXPECT_LT(rmsAgainstSource(audio, start, 0, compareBlock), sameMusicRms);
    // The seek is heard at once: its first sample within the output's stated time, and before
    // it only the music from before the seek running on (what the output could not drop), then
    // silence: nothing the output played from elsewhere in between.
    double heardMs = msOfFrames(found - recordedAtSeek);
    std::printf("the seek's first sample %.1f ms after the recording's length at the seek (the "
                "recording at most %.1f ms behind its pace from the seek to its music)\n",
                heardMs, lateMs);
    if (lateMs > recordingLateLimitMs()) {
        // Late on every attempt: measured from where the sink stood, which the recording
        // reached lateMs later.
        heardMs -= lateMs;
        std::printf("the recording came late after the seek on every attempt: the seek's first "
                    "sample %.1f ms after where the sink stood\n",
                    heardMs);
    }
    EXPECT_LE(heardMs, environmentMs("LANTERNFALL_SEEK_HEARD_MS", seekHeardMs));
    EXPECT_LE(other, otherStretches)
        << "between the seek and its music the output played something else";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SoundContractSeekTest,
    ::testing::Values(SeekCase{"forward", 600, 600, 26460}, SeekCase{"backward", 100, 100, 4410},
                      SeekCase{"negative", -300, 0, 0},
                      SeekCase{"offGrid", 333, 333, 14686}, // 333 ms is 14685.3 frames
                      // Past the end: silence, the source counted as zeros there.
                      SeekCase{"pastEnd", 1500, 1500, 66150},
                      SeekCase{"acrossEnd", 900, 900, 39690}),
    [](const ::testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

TEST_F(SoundContractTest, PositionKeepsAdvancingAfterTheTrackEnds) {
    const int trackMs = static_cast<int>(msOfFrames(fixtureFrames));
    ASSERT_EQ(FSOUND_Stream_SetTime(stream, trackMs - 100), 1);
    const std::vector<Poll> polls = pollFor(800);
    EXPECT_GT(polls.back().positionMs, trackMs + 200);
    expectSmooth(polls);
}

// Paused, the position holds and the output falls silent; resumed, the music goes on from the
// frame where it was held, and so does the position.
TEST_F(SoundContractTest, PauseHoldsMusicAndPositionAndResumesFromThere) {
    const int pauseMs = 400;
    std::vector<Poll> paused, resumed;
    std::vector<int16_t> audio;
    int64_t start = -1, recordedAtPause = 0, recordedAtResume = 0;
    for (int attempt = 0; attempt == 0 || ranDry(audio, start, recordedAtPause, attempt - 1);
         ++attempt) {
        pollFor(300);
        // An output with a deep queue (waveOut under Wine) is heard later: the pause comes once
        // the music has played for a while.
        for (const double endMs = nowMs() + 1000; poll().positionMs <= 250 && nowMs() < endMs;) {
            sleepMs(1);
        }
        recordedAtPause = recordedFrames();
        ASSERT_EQ(FSOUND_SetPaused(channel, 1), 1);
        paused = pollFor(pauseMs);
        recordedAtResume = recordedFrames();
        ASSERT_EQ(FSOUND_SetPaused(channel, 0), 1);
        resumed = pollFor(600);
        audio = recorded();
        start = musicStart(audio);
    }
    const int held = paused.front().positionMs;
    EXPECT_GT(held, 200);
    for (const Poll& p : paused) {
        ASSERT_EQ(p.positionMs, held);
    }
    expectSmooth(resumed);
    EXPECT_GE(resumed.front().positionMs, held);
    EXPECT_GT(resumed.back().positionMs, held + 400);
    // The pause falls silent in the recording once what the output keeps queued has played out
    // (up to 186 ms on waveOut).
    EXPECT_GE(msOfFrames(longestSilence(audio, recordedAtPause, recordedAtResume + compareBlock)),
              pauseMs / 4);
    // The held position is a whole millisecond at or before the frame the music stopped at.
    const int64_t heldFrame = static_cast<int64_t>(held) * fixtureRateHz / 1000;
    const int64_t found =
        findSource(audio, recordedAtResume - compareBlock, recordedAtResume + seekSearchFrames(),
                   heldFrame, heldFrame + fixtureRateHz / 1000 + 1, compareBlock * matchBlocks);
    EXPECT_GE(found, 0) << "the music after the pause is not the track from " << held << " ms";
}

// The server goes away while the music plays: the position runs on in real time from where it
// was, and seeks and pause still move it; closing the library returns.
TEST_F(SoundContractTest, ServerGoingAwayLeavesTheClockRunningFromWhereItWas) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "a page runs no command: its runner cannot stop the server in the middle of "
                    "the case";
#endif
    const std::string stopServer = environment("LANTERNFALL_STOP_SERVER");
    if (stopServer.empty()) {
        GTEST_SKIP() << "this output's server cannot be stopped by the runner";
    }
    pollFor(400);
    const Poll before = poll();
    ASSERT_EQ(std::system(stopServer.c_str()), 0);
    // The reading as the stop command returns: under Wine the command itself takes about a
    // second, during which the live server plays only what a starved driver hands it.
    const Poll stopped = poll();
    std::vector<Poll> after = pollFor(700);
    EXPECT_GE(stopped.positionMs, before.positionMs);
    EXPECT_GE(after.front().positionMs, stopped.positionMs);
    expectSmooth(after);
    // Real time, on from the reading as the server went (within one frame of a slow show),
    // less the time an output takes to notice that its server is gone: until then the clock
    // holds where it was (LANTERNFALL_GONE_NOTICE_MS; a stalled count, for one, is told from a gone
    // device only after a while).
    const double passedMs = after.back().afterMs - stopped.beforeMs;
    const double slackMs = 60.0;
    const double noticeMs = environmentMs("LANTERNFALL_GONE_NOTICE_MS", 0.0);
    EXPECT_GE(after.back().positionMs - stopped.positionMs, passedMs - slackMs - noticeMs);
    EXPECT_LE(after.back().positionMs - stopped.positionMs, passedMs + slackMs);
    // A seek lands and runs on.
    ASSERT_EQ(FSOUND_Stream_SetTime(stream, 250), 1);
    EXPECT_EQ(FSOUND_Stream_GetTime(stream), 250);
    std::vector<Poll> seeked = pollFor(300);
    expectSmooth(seeked);
    EXPECT_GE(seeked.back().positionMs, 250 + 300 - slackMs);
    // Pause holds, resume runs on.
    ASSERT_EQ(FSOUND_SetPaused(channel, 1), 1);
    const int held = FSOUND_Stream_GetTime(stream);
    sleepMs(200);
    EXPECT_EQ(FSOUND_Stream_GetTime(stream), held);
    ASSERT_EQ(FSOUND_SetPaused(channel, 0), 1);
    sleepMs(200);
    EXPECT_GE(FSOUND_Stream_GetTime(stream), held + 200 - slackMs);
    FSOUND_Close();
}

// The output that the system's order picks where this runner's server runs.
TEST(SoundOrderTest, TheOrderPicksTheOutputThatKnowsWhatIsHeard) {
    const std::string expected = environment("LANTERNFALL_EXPECT_OUTPUT");
    if (expected.empty()) {
        GTEST_SKIP() << "the runner expects no output of the order";
    }
    ASSERT_EQ(FSOUND_Init(fixtureRateHz, 32, 0), 1);
    EXPECT_EQ(std::string(contractOutputName()), expected);
    FSOUND_Close();
}

// With no output (the runner gives none), or with data that is no MP3, the show's clock is the
// silent one, which runs in real time and seeks.
TEST(SoundSilentClockTest, NoDeviceOrNoTrackGivesTheSilentRealTimeClock) {
    const bool noDevice = environment("LANTERNFALL_EXPECT_NO_DEVICE") == "1";
    EXPECT_EQ(initContractOutput(fixtureRateHz, 32), !noDevice);
    const char noise[4096] = {1, 2, 3};
    EXPECT_EQ(FSOUND_Stream_Open(noise, streamMode, 0, sizeof noise), nullptr);
    EXPECT_EQ(FSOUND_Stream_PlayEx(FSOUND_FREE, nullptr, nullptr, 1), -1);
    ASSERT_EQ(FSOUND_Stream_SetTime(nullptr, -250), 1);
    const double startMs = nowMs();
    const int first = FSOUND_Stream_GetTime(nullptr);
    sleepMs(200);
    const int second = FSOUND_Stream_GetTime(nullptr);
    const double passedMs = nowMs() - startMs;
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 20);
    EXPECT_GE(second, 190);
    EXPECT_LE(second, passedMs + 1.0);
    FSOUND_Close();
}

} // namespace
