// The entry and loop against the scripted window services, with the frame, the music seek and
// the show window replaced at link time: what each idle turn draws, presents, seeks and
// toggles, and how each way out ends the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "media/music.h"
#include "platform/window/scripted/window_scripted.h"
#include "shell/shell.h"
#include "show/frame.h"
#include "show/scene.h"

float showTimeMs = 0.0f;

namespace {

const char* const firstTitle = "...";
const char* const toggledTitle = "Ludro's First Polygon Tutorial";
const std::string startBox =
    "MessageBoxA Start FullScreen?: Would You Like To Run In Fullscreen Mode?";
// A loop that never ends by itself ends a test here instead of hanging it.
const int frameGuard = 1000;

float frameClock = 0.0f;
int framesDrawn = 0;
// Number of the frame, counted from 1, whose renderFrame returns 0. With 2, the first frame
// returns 1 (1 < 2) and the second 0.
int endAtFrame = frameGuard;
// Results of the coming openShowWindow calls, front first; once empty, each further call succeeds.
std::deque<int> openResults;
int closeCount = 0;

typedef std::vector<std::string> Calls;

// The calls a loop test watches, in order.
Calls watchedCalls() {
    // Matched as prefixes, since entries carry arguments: "seekMusicMs" finds "seekMusicMs 1634".
    // No name here begins another, so an entry is added at most once.
    const char* watched[] = {"renderFrame",    "SwapBuffers",     "seekMusicMs",
                             "openShowWindow", "closeShowWindow", "MessageBoxA"};
    Calls calls;
    for (const std::string& entry : scriptedLog()) {
        for (const char* name : watched) {
            if (entry.compare(0, std::strlen(name), name) == 0) {
                calls.push_back(entry);
            }
        }
    }
    return calls;
}

void queueKey(UINT message, WPARAM key) {
    // The lParam is 0, so its previous-state bit is clear and an auto-repeated key-down looks just
    // like a first one.
    scriptedQueueInput(message, key, 0);
}

class MainLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scriptedReset();
        std::memset(keyDown, 0, sizeof keyDown);
        windowActive = 1;
        fullscreen = 1;
        showTimeMs = 0.0f;
        frameClock = 0.0f;
        framesDrawn = 0;
        endAtFrame = frameGuard;
        openResults.clear();
        closeCount = 0;
    }

    // Returns only when the loop ends, so the input has to be queued beforehand.
    int runShow() {
        return WinMain(nullptr, nullptr, nullptr, SW_SHOW);
    }
};

struct StartCase {
    int answer;
    unsigned char expectedFullscreen;
};

TEST_F(MainLoopTest, TheStartAnswerChoosesTheMode) {
    // IDOK is neither Yes nor No and still gives fullscreen: of these answers just No chooses the
    // window.
    const StartCase cases[] = {{IDYES, 1}, {IDNO, 0}, {IDOK, 1}};
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.answer);
        SetUp();
        scriptedAnswer(c.answer);
        // Queued before any window exists; the loop takes it after the open and before the first
        // frame, so that one turn draws, skips its swap and ends the run.
        queueKey(WM_KEYDOWN, VK_ESCAPE);
        EXPECT_EQ(runShow(), 0);
        const Calls expected = {startBox,
                                "openShowWindow ... " + std::to_string(c.expectedFullscreen),
                                "renderFrame 0", "closeShowWindow"};
        EXPECT_EQ(watchedCalls(), expected);
        ASSERT_FALSE(scriptedBoxes().empty());
        EXPECT_EQ(scriptedBoxes()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    }
}

TEST_F(MainLoopTest, EscapesFrameIsDrawnButNotPresented) {
    scriptedAnswer(IDNO);
    scriptedQueueIdle();
    queueKey(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(runShow(), 0);
    const Calls expected = {startBox,      "openShowWindow ... 0", "renderFrame 0",
                            "SwapBuffers", "renderFrame 0",        "closeShowWindow"};
    EXPECT_EQ(watchedCalls(), expected);
    EXPECT_EQ(closeCount, 1);
}

TEST_F(MainLoopTest, TheEndOfTheShowEndsTheRunLikeEscape) {
    scriptedAnswer(IDNO);
    // The first frame returns 1 and is presented. The second returns 0, so its swap is left out,
    // while the held M still seeks once more, to 98000 + 400 = 98400.
    endAtFrame = 2;
    queueKey(WM_KEYDOWN, 'M');
    frameClock = 98000.0f;
    EXPECT_EQ(runShow(), 0);
    const Calls expected = {startBox,
                            "openShowWindow ... 0",
                            "renderFrame 98000",
                            "SwapBuffers",
                            "seekMusicMs 98400",
                            "renderFrame 98000",
                            "seekMusicMs 98400",
                            "closeShowWindow"};
    EXPECT_EQ(watchedCalls(), expected);
}

struct SeekCase {
    float clock;
    std::vector<WPARAM> keys;
    Calls seeks;
};

TEST_F(MainLoopTest, SeekKeysMoveFromTheClockOfThisFrame) {
    // A step is 400 ms from showTimeMs: 1234 gives 1634 and 834. With both keys down M comes first
    // whatever the key order, and N still starts at 1234, not at M's target. Near the start the
    // target falls below zero, 150 - 400 = -250, and is passed on unclamped.
    const SeekCase cases[] = {
        {1234.0f, {'M'}, {"seekMusicMs 1634"}},
        {1234.0f, {'N'}, {"seekMusicMs 834"}},
        {1234.0f, {'M', 'N'}, {"seekMusicMs 1634", "seekMusicMs 834"}},
        {1234.0f, {'N', 'M'}, {"seekMusicMs 1634", "seekMusicMs 834"}},
        {150.0f, {'N'}, {"seekMusicMs -250"}},
        {0.0f, {'A', 'Z'}, {}},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.clock);
        SetUp();
        scriptedAnswer(IDNO);
        frameClock = c.clock;
        for (WPARAM key : c.keys) {
            queueKey(WM_KEYDOWN, key);
        }
        queueKey(WM_KEYDOWN, VK_ESCAPE);
        EXPECT_EQ(runShow(), 0);
        // The seeks of Escape's turn still happen, after its frame, before the tear-down.
        Calls expected = {startBox, "openShowWindow ... 0",
                          "renderFrame " + std::to_string(static_cast<int>(c.clock))};
        expected.insert(expected.end(), c.seeks.begin(), c.seeks.end());
        expected.push_back("closeShowWindow");
        EXPECT_EQ(watchedCalls(), expected);
    }
}

TEST_F(MainLoopTest, MinimizedTurnsSwapWithoutDrawingAndSeekToTheSameTarget) {
    scriptedAnswer(IDNO);
    frameClock = 1234.0f;
    scriptedQueueIdle();
    // A nonzero high word in WM_ACTIVATE's wParam means minimized, so the turns after it draw
    // nothing.
    scriptedQueueInput(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    queueKey(WM_KEYDOWN, 'M');
    scriptedQueueIdle();
    scriptedQueueIdle();
    queueKey(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(runShow(), 0);
    // One drawn turn, two minimized turns of a swap and a seek, then Escape's turn with its seek
    // alone. Without new frames showTimeMs stays at 1234, so the three seeks share one target.
    const Calls expected = {startBox,         "openShowWindow ... 0", "renderFrame 1234",
                            "SwapBuffers",    "SwapBuffers",          "seekMusicMs 1634",
                            "SwapBuffers",    "seekMusicMs 1634",     "seekMusicMs 1634",
                            "closeShowWindow"};
    EXPECT_EQ(watchedCalls(), expected);
}

// The toggle uses up the key-down: in the second turn F1 is still held, yet the loop just draws
// and swaps. A further WM_KEYDOWN toggles again even without a key-up between, so the mode goes
// from 0 to 1 and back to 0.
TEST_F(MainLoopTest, F1TogglesOncePerKeyDown) {
    scriptedAnswer(IDNO);
    queueKey(WM_KEYDOWN, VK_F1);
    scriptedQueueIdle();
    scriptedQueueIdle();
    queueKey(WM_KEYDOWN, VK_F1); // auto-repeat
    scriptedQueueIdle();
    queueKey(WM_KEYUP, VK_F1);
    queueKey(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(runShow(), 0);
    const std::string toggled = std::string("openShowWindow ") + toggledTitle;
    const Calls expected = {startBox,        "openShowWindow ... 0", "renderFrame 0",
                            "SwapBuffers",   "closeShowWindow",      toggled + " 1",
                            "renderFrame 0", "SwapBuffers",          "renderFrame 0",
                            "SwapBuffers",   "closeShowWindow",      toggled + " 0",
                            "renderFrame 0", "closeShowWindow"};
    EXPECT_EQ(watchedCalls(), expected);
    EXPECT_EQ(fullscreen, 0);
}

// A key tapped for less than a frame (down and up before the next idle turn) acts in that turn
// as a key held for it; a key held past a turn stops acting at its key-up, as before.
struct TapCase {
    const char* name;
    std::vector<std::pair<UINT, WPARAM>> input; // {0, 0} is an idle poll
    // Leaves out the opening box, the first open and the final close, which the test adds around
    // it.
    Calls expected;
};

TEST_F(MainLoopTest, AKeyTappedWithinOneFrameActsOnce) {
    const std::string toggled = std::string("openShowWindow ") + toggledTitle + " 1";
    // The last frame of each list belongs to Escape's turn and has no swap. Two taps of N before
    // one idle poll make a single seek; M held over two polls makes two, and none after its
    // key-up.
    const TapCase cases[] = {
        {"M tapped",
         {{WM_KEYDOWN, 'M'}, {WM_KEYUP, 'M'}, {0, 0}, {WM_KEYDOWN, VK_ESCAPE}},
         {"renderFrame 1234", "SwapBuffers", "seekMusicMs 1634", "renderFrame 1234"}},
        {"N tapped twice in one frame",
         {{WM_KEYDOWN, 'N'},
          {WM_KEYUP, 'N'},
          {WM_KEYDOWN, 'N'},
          {WM_KEYUP, 'N'},
          {0, 0},
          {WM_KEYDOWN, VK_ESCAPE}},
         {"renderFrame 1234", "SwapBuffers", "seekMusicMs 834", "renderFrame 1234"}},
        {"Escape tapped", {{WM_KEYDOWN, VK_ESCAPE}, {WM_KEYUP, VK_ESCAPE}}, {"renderFrame 1234"}},
        {"F1 tapped",
         {{WM_KEYDOWN, VK_F1}, {WM_KEYUP, VK_F1}, {0, 0}, {0, 0}, {WM_KEYDOWN, VK_ESCAPE}},
         {"renderFrame 1234", "SwapBuffers", "closeShowWindow", toggled, "renderFrame 1234",
          "SwapBuffers", "renderFrame 1234"}},
        {"M held for two turns, then released",
         {{WM_KEYDOWN, 'M'}, {0, 0}, {0, 0}, {WM_KEYUP, 'M'}, {0, 0}, {WM_KEYDOWN, VK_ESCAPE}},
         {"renderFrame 1234", "SwapBuffers", "seekMusicMs 1634", "renderFrame 1234", "SwapBuffers",
          "seekMusicMs 1634", "renderFrame 1234", "SwapBuffers", "renderFrame 1234"}},
    };
    for (const TapCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        scriptedAnswer(IDNO);
        frameClock = 1234.0f;
        for (const auto& entry : c.input) {
            if (entry.first == 0) {
                scriptedQueueIdle();
            } else {
                queueKey(entry.first, entry.second);
            }
        }
        EXPECT_EQ(runShow(), 0);
        Calls expected = {startBox, "openShowWindow ... 0"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.push_back("closeShowWindow");
        EXPECT_EQ(watchedCalls(), expected);
    }
}

// F1 in the turn that ends the show, by Escape or by the end of the show: the toggle still
// happens after the frame, and the window it opens is closed again at once.
TEST_F(MainLoopTest, F1InTheTurnThatEndsTheShowOpensAWindowThatClosesAtOnce) {
    const bool endsByEscape[] = {true, false};
    for (bool byEscape : endsByEscape) {
        SCOPED_TRACE(byEscape ? "Escape" : "end of the show");
        SetUp();
        scriptedAnswer(IDNO);
        queueKey(WM_KEYDOWN, VK_F1);
        if (byEscape) {
            queueKey(WM_KEYDOWN, VK_ESCAPE);
        } else {
            endAtFrame = 1;
        }
        EXPECT_EQ(runShow(), 0);
        const Calls expected = {startBox,
                                "openShowWindow ... 0",
                                "renderFrame 0",
                                "closeShowWindow",
                                std::string("openShowWindow ") + toggledTitle + " 1",
                                "closeShowWindow"};
        EXPECT_EQ(watchedCalls(), expected);
        EXPECT_EQ(closeCount, 2);
        EXPECT_EQ(keyDown[VK_F1], 0);
    }
}

TEST_F(MainLoopTest, AFailedReopenAfterF1EndsWithZeroAndNoSecondTearDown) {
    scriptedAnswer(IDYES);
    // The first open succeeds and the one after F1 fails. No Escape is queued: that failure alone
    // has to end the run.
    openResults = {1, 0};
    queueKey(WM_KEYDOWN, VK_F1);
    EXPECT_EQ(runShow(), 0);
    const Calls expected = {
        startBox,          "openShowWindow ... 1",
        "renderFrame 0",   "SwapBuffers",
        "closeShowWindow", std::string("openShowWindow ") + toggledTitle + " 0"};
    EXPECT_EQ(watchedCalls(), expected);
    EXPECT_EQ(closeCount, 1);
}

TEST_F(MainLoopTest, AFailedFirstOpenEndsWithZeroAtOnce) {
    openResults = {0};
    EXPECT_EQ(runShow(), 0);
    EXPECT_EQ(watchedCalls(), (Calls{startBox, "openShowWindow ... 1"}));
    EXPECT_EQ(closeCount, 0);
}

// The quit is posted before WinMain starts and must win over the idle poll queued ahead of it: no
// frame is drawn, the window is closed and WinMain returns 7.
TEST_F(MainLoopTest, AQuitMessageEndsTheRunWithItsCode) {
    scriptedAnswer(IDNO);
    scriptedQueueIdle();
    PostQuitMessage(7);
    EXPECT_EQ(runShow(), 7);
    EXPECT_EQ(watchedCalls(), (Calls{startBox, "openShowWindow ... 0", "closeShowWindow"}));
}

// The idle poll gives one presented frame. WM_CLOSE then ends the run without another, unlike
// Escape, whose turn still draws.
TEST_F(MainLoopTest, ClosingTheWindowEndsTheRunWithZero) {
    scriptedAnswer(IDNO);
    scriptedQueueIdle();
    scriptedQueueInput(WM_CLOSE, 0, 0);
    EXPECT_EQ(runShow(), 0);
    const Calls expected = {startBox, "openShowWindow ... 0", "renderFrame 0", "SwapBuffers",
                            "closeShowWindow"};
    EXPECT_EQ(watchedCalls(), expected);
    EXPECT_EQ(closeCount, 1);
}

} // namespace

// Link-time stand-ins for the frame, the music and the show window.
int renderFrame() {
    ++framesDrawn;
    // The loop reads this for its seeks after the frame; turns that draw nothing keep the last
    // value.
    showTimeMs = frameClock;
    scriptedRecord("renderFrame " + std::to_string(static_cast<int>(frameClock)));
    return framesDrawn < endAtFrame ? 1 : 0;
}

int seekMusicMs(int32_t ms) {
    // Neither frameClock nor showTimeMs moves here, so a held key seeks to the same target turn
    // after turn.
    scriptedRecord("seekMusicMs " + std::to_string(ms));
    return 1;
}

void applyViewport(int, int) {}

// Opens a scripted window of the class "OpenGL" so that queued input reaches showWindowProc.
int openShowWindow(const char* title, int, int, int, unsigned char fullscreenFlag) {
    // Logged before the result is chosen, so a failed open shows in the log too. std::to_string
    // takes the flag as an int and writes a digit.
    scriptedRecord(std::string("openShowWindow ") + title + " " + std::to_string(fullscreenFlag));
    fullscreen = fullscreenFlag;
    int result = 1;
    if (!openResults.empty()) {
        result = openResults.front();
        openResults.pop_front();
    }
    if (result) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = showWindowProc;
        windowClass.lpszClassName = "OpenGL";
        RegisterClassA(&windowClass);
        windowHandle = CreateWindowExA(0, "OpenGL", title, 0, 0, 0, 800, 600, nullptr, nullptr,
                                       nullptr, nullptr);
        deviceContext = GetDC(windowHandle);
    }
    return result;
}

void closeShowWindow() {
    scriptedRecord("closeShowWindow");
    ++closeCount;
    // The window goes before its class, since Windows does not unregister a class that still has
    // windows.
    DestroyWindow(windowHandle);
    UnregisterClassA("OpenGL", nullptr);
    windowHandle = nullptr;
    deviceContext = nullptr;
}
