// Frame composition: the clock sampled once as the first step, every layer called in its
// order in every frame, and the end test. The layers, glClear and the sound library are
// replaced at link time by recorders, so the test sees the exact sequence of calls.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/music.h"
#include "platform/sound/sound.h"
#include "show/frame.h"

namespace {

std::vector<std::string> calls;
int nextPositionMs = 0;

std::string describe(const char* name, float a, float b, float c, float d, float e) {
    return std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + "," +
           std::to_string(c) + "," + std::to_string(d) + "," + std::to_string(e) + ")";
}

} // namespace

// The sound library as the frame sees it: every position query is recorded and the position
// moves on by 1 ms, so a second query within one frame would show as another value.
struct FSOUND_STREAM {};
signed char FSOUND_SetOutput(int) {
    return 1;
}
signed char FSOUND_Init(int, int, unsigned int) {
    return 1;
}
void FSOUND_Close() {}
FSOUND_STREAM* FSOUND_Stream_Open(const char*, unsigned int, int, int) {
    return nullptr;
}
int FSOUND_Stream_PlayEx(int, FSOUND_STREAM*, FSOUND_DSPUNIT*, signed char) {
    return 0;
}
signed char FSOUND_SetPaused(int, signed char) {
    return 1;
}
int FSOUND_Stream_GetTime(FSOUND_STREAM*) {
    calls.push_back("position");
    return nextPositionMs++;
}
signed char FSOUND_Stream_SetTime(FSOUND_STREAM*, int ms) {
    nextPositionMs = ms;
    return 1;
}

extern "C" {
void __wrap_glClear(GLbitfield mask) {
    calls.push_back(mask == (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT) ? "clear" : "clear?");
}
void __wrap_drawGreyRibbon(float a, float b, float c, float d, float e) {
    calls.push_back(describe("grey", a, b, c, d, e));
}
void __wrap_drawRedRibbon(float a, float b, float c, float d, float e) {
    calls.push_back(describe("red", a, b, c, d, e));
}
void __wrap_drawTitleCard(float startMs, int cardIndex) {
    calls.push_back("card(" + std::to_string(startMs) + "," + std::to_string(cardIndex) + ")");
}
void __wrap_drawLetterbox() {
    calls.push_back("letterbox");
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
        calls.clear();
        seekMusicMs(c.positionMs);
        EXPECT_EQ(renderFrame(), c.expectedResult);
        EXPECT_EQ(showTimeMs, static_cast<float>(c.positionMs));
        EXPECT_EQ(calls, expectedFrame());
    }
}

TEST(FrameTest, ClockHoldsTheWholeMillisecondPosition) {
    // Exact below 2^24 ms; the float keeps the integer's value.
    const int positions[] = {1, 1234, 16777215};
    for (int position : positions) {
        seekMusicMs(position);
        renderFrame();
        EXPECT_EQ(static_cast<double>(showTimeMs), static_cast<double>(position));
    }
}

} // namespace
