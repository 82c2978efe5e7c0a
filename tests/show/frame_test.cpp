// Frame composition: the clock sampled once as the first step, every layer called in its
// order in every frame, and the end test. The layers and glClear are replaced at link time by
// recorders and the sound library by its recording stand-in, so the test sees the exact
// sequence of calls.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/music.h"
#include "platform/sound/scripted/sound_scripted.h"
#include "platform/sound/sound.h"
#include "show/frame.h"

namespace {

std::vector<std::string> calls;
// How many of the stand-in's calls are already in the sequence.
size_t soundCallsTaken = 0;

// Puts the position queries the stand-in received since the last look into the sequence, in
// their place: a second query within a frame shows as a second "position".
void takeSoundCalls() {
    const std::vector<std::string>& sound = scriptedSoundCalls();
    for (; soundCallsTaken < sound.size(); ++soundCallsTaken) {
        if (sound[soundCallsTaken].rfind("FSOUND_Stream_GetTime(", 0) == 0) {
            calls.push_back("position");
        }
    }
}

void note(const std::string& call) {
    takeSoundCalls();
    calls.push_back(call);
}

std::string describe(const char* name, float a, float b, float c, float d, float e) {
    return std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + "," +
           std::to_string(c) + "," + std::to_string(d) + "," + std::to_string(e) + ")";
}

} // namespace

extern "C" {
void __wrap_glClear(GLbitfield mask) {
    note(mask == (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT) ? "clear" : "clear?");
}
void __wrap_drawGreyRibbon(float a, float b, float c, float d, float e) {
    note(describe("grey", a, b, c, d, e));
}
void __wrap_drawRedRibbon(float a, float b, float c, float d, float e) {
    note(describe("red", a, b, c, d, e));
}
void __wrap_drawTitleCard(float startMs, int cardIndex) {
    note("card(" + std::to_string(startMs) + "," + std::to_string(cardIndex) + ")");
}
void __wrap_drawLetterbox() {
    note("letterbox");
}
}

namespace {

// The sequence one frame must make, written out from the show's schedules.
std::vector<std::string> expectedFrame() {
    std::vector<std::string> frame = {"position", "clear"};
    const float grey[9][5] = {
        {5000, 25000, 8, 86, 38},   {20000, 35000, 20, 35, 14}, {30000, 45000, 32, 30, 20},
        {40000, 55000, 20, 36, 12}, {50000, 65000, 8, 50, 17},  {60000, 75000, 20, 35, 12},
        {70000, 85000, 10, 30, 8},  {80000, 95000, 20, 40, 14}, {90000, 92000, 7, 16, 10}};
    const float red[9][5] = {
        {5000, 25000, 8, 86, 38},   {20000, 35000, 20, 35, 14}, {30000, 45000, 18, 27, 7},
        {40000, 55000, 20, 36, 10}, {50000, 65000, 25, 12, 26}, {60000, 75000, 80, 25, 12},
        {70000, 85000, 50, 30, 8},  {80000, 95000, 20, 10, 8},  {90000, 92000, 70, 16, 10}};
    for (const auto& r : grey) {
        frame.push_back(describe("grey", r[0], r[1], r[2], r[3], r[4]));
    }
    for (const auto& r : red) {
        frame.push_back(describe("red", r[0], r[1], r[2], r[3], r[4]));
    }
    const char* cards[4] = {"card(5000.000000,0)", "card(20000.000000,1)", "card(40000.000000,2)",
                            "card(80000.000000,3)"};
    frame.insert(frame.end(), cards, cards + 4);
    frame.push_back("letterbox");
    return frame;
}

// The music as music start leaves it: a stream of the stand-in, which holds the position that
// the last seek set.
void openMusic() {
    if (musicStream == nullptr) {
        musicStream = FSOUND_Stream_Open("track", 0, 0, 0);
    }
}

// One frame, with the calls it made alone in the sequence.
int recordFrame() {
    takeSoundCalls();
    calls.clear();
    const int result = renderFrame();
    takeSoundCalls();
    return result;
}

struct FrameCase {
    int positionMs;
    int expectedResult;
};

TEST(FrameTest, EveryFrameSamplesOnceThenDrawsEveryLayerInOrder) {
    const FrameCase cases[] = {
        {0, 1}, {5000, 1}, {1234, 1}, {97999, 1}, {98000, 0}, {200000, 0},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.positionMs);
        openMusic();
        seekMusicMs(c.positionMs);
        EXPECT_EQ(recordFrame(), c.expectedResult);
        EXPECT_EQ(showTimeMs, static_cast<float>(c.positionMs));
        EXPECT_EQ(calls, expectedFrame());
    }
}

TEST(FrameTest, ClockHoldsTheWholeMillisecondPosition) {
    // Exact below 2^24 ms; the float keeps the integer's value.
    const int positions[] = {1, 1234, 16777215};
    for (int position : positions) {
        openMusic();
        seekMusicMs(position);
        recordFrame();
        EXPECT_EQ(static_cast<double>(showTimeMs), static_cast<double>(position));
    }
}

} // namespace
