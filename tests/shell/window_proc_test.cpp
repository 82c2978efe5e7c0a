// The show window's procedure against its message table: what each message changes, what it
// returns, and which messages go on to the default procedure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window/scripted/window_scripted.h"
#include "shell/shell.h"
#include "show/scene.h"

namespace {

// Feeds window messages straight into the show window's procedure, with no real window, and checks
// the effects of each. A row of the table gives the state before the message, the message itself
// and the state and calls expected after it. One test walks the rows, resetting the shared globals
// and the scripted log before each call, then compares return value, active flag, key table,
// viewport calls and log. A recording replacement for the projection function supplies the
// viewport calls.
struct ViewportCall {
    int width, height;
};
std::vector<ViewportCall> viewportCalls;

// Negative because 0 is a real entry of the key table: the "key down 0" row expects entry 0 to
// change.
const int noKey = -1;
// Zero cannot mark "not called", since a minimized window still reports a size of 0 x 0 and that
// call is expected.
const int noViewport = -1;

struct ProcCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    unsigned char activeBefore;
    int keyHeldBefore; // entry set before the message, or noKey
    LRESULT result;
    unsigned char activeAfter;
    // A key held before the message is not a change: "key up 256 + N" starts with N held and
    // expects it still held, so this is noKey there.
    int keyChanged; // the one entry that changes, or noKey
    unsigned char keyAfter;
    int viewportWidth; // applyViewport's arguments, or noViewport when not called
    int viewportHeight;
    bool defaultCalled;
    bool quitPosted;
};

const LRESULT def = scriptedDefaultResult;

// Rows come in near pairs that pin down one decision. For activation only the high word of wParam
// counts: any nonzero value, 1 or 0x8000, means minimized, while WA_INACTIVE with a zero high word
// still leaves the show active. System commands are matched on the whole wParam, so SC_SCREENSAVE
// | 0x2 goes on to the default procedure. Key codes from 256 up are ignored, not cut to a byte,
// which would turn 256 + 'M' into M.
const ProcCase cases[] = {
    {"activate, not minimized", WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0, 0, noKey, 0, 1, noKey, 0,
     noViewport, 0, false, false},
    {"deactivate, not minimized", WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0, 0, noKey, 0, 1, noKey,
     0, noViewport, 0, false, false},
    {"minimized", WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0, 1, noKey, 0, 0, noKey, 0, noViewport,
     0, false, false},
    {"minimized state 0x8000", WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0x8000), 0, 1, noKey, 0, 0, noKey,
     0, noViewport, 0, false, false},
    {"screen saver", WM_SYSCOMMAND, SC_SCREENSAVE, 0, 1, noKey, 0, 1, noKey, 0, noViewport, 0,
     false, false},
    {"monitor power-down", WM_SYSCOMMAND, SC_MONITORPOWER, 2, 1, noKey, 0, 1, noKey, 0, noViewport,
     0, false, false},
    {"screen saver with low bits set", WM_SYSCOMMAND, SC_SCREENSAVE | 0x2, 0, 1, noKey, def, 1,
     noKey, 0, noViewport, 0, true, false},
    {"monitor power with low bits set", WM_SYSCOMMAND, SC_MONITORPOWER | 0x1, 0, 1, noKey, def, 1,
     noKey, 0, noViewport, 0, true, false},
    {"other system command", WM_SYSCOMMAND, SC_CLOSE, 0, 1, noKey, def, 1, noKey, 0, noViewport, 0,
     true, false},
    {"close", WM_CLOSE, 0, 0, 1, noKey, 0, 1, noKey, 0, noViewport, 0, false, true},
    {"key down M", WM_KEYDOWN, 'M', 0x00320001, 1, noKey, 0, 1, 'M', 1, noViewport, 0, false,
     false},
    {"key down 255", WM_KEYDOWN, 255, 0, 1, noKey, 0, 1, 255, 1, noViewport, 0, false, false},
    {"key down 0", WM_KEYDOWN, 0, 0, 1, noKey, 0, 1, 0, 1, noViewport, 0, false, false},
    {"key down 256", WM_KEYDOWN, 256, 0, 1, noKey, 0, 1, noKey, 0, noViewport, 0, false, false},
    {"key down 256 + M", WM_KEYDOWN, 256 + 'M', 0, 1, noKey, 0, 1, noKey, 0, noViewport, 0, false,
     false},
    {"key up N", WM_KEYUP, 'N', 0, 1, 'N', 0, 1, 'N', 0, noViewport, 0, false, false},
    {"key up 256 + N", WM_KEYUP, 256 + 'N', 0, 1, 'N', 0, 1, noKey, 0, noViewport, 0, false, false},
    {"size 800 x 600", WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600), 1, noKey, 0, 1, noKey, 0, 800,
     600, false, false},
    {"size words unsigned", WM_SIZE, SIZE_RESTORED, MAKELPARAM(0xFFFF, 0x8000), 1, noKey, 0, 1,
     noKey, 0, 65535, 32768, false, false},
    {"size minimized", WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0), 1, noKey, 0, 1, noKey, 0, 0, 0,
     false, false},
    {"system key F10", WM_SYSKEYDOWN, VK_F10, 0, 1, noKey, def, 1, noKey, 0, noViewport, 0, true,
     false},
    {"system key Alt+M", WM_SYSKEYDOWN, 'M', 1 << 29, 1, noKey, def, 1, noKey, 0, noViewport, 0,
     true, false},
    {"system key up Alt+N", WM_SYSKEYUP, 'N', 1 << 29, 1, 'N', def, 1, noKey, 0, noViewport, 0,
     true, false},
    {"other message", 0x000F, 0, 0, 0, noKey, def, 0, noKey, 0, noViewport, 0, true, false},
};

// Matches a whole log entry, not a part of one, and says nothing about how often or in what order
// it occurs.
bool logHas(const std::string& entry) {
    const auto& log = scriptedLog();
    return std::find(log.begin(), log.end(), entry) != log.end();
}

TEST(ShowWindowProc, FollowsTheMessageTable) {
    for (const ProcCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log has to start without earlier entries, or the quit posted by the "close" row
        // would fail the rows after it.
        scriptedReset();
        viewportCalls.clear();
        std::memset(keyDown, 0, sizeof keyDown);
        if (c.keyHeldBefore != noKey) {
            keyDown[c.keyHeldBefore] = 1;
        }
        windowActive = c.activeBefore;
        // Snapshot taken before the call with at most one entry altered, so a stray write anywhere
        // in the key table fails the comparison.
        unsigned char expectedKeys[256];
        std::memcpy(expectedKeys, keyDown, sizeof keyDown);
        if (c.keyChanged != noKey) {
            expectedKeys[c.keyChanged] = c.keyAfter;
        }

        LRESULT result = showWindowProc(nullptr, c.message, c.wParam, c.lParam);

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(windowActive, c.activeAfter);
        EXPECT_EQ(std::memcmp(keyDown, expectedKeys, sizeof keyDown), 0);
        if (c.viewportWidth == noViewport) {
            EXPECT_TRUE(viewportCalls.empty());
        } else {
            // Stops the test here if the count is wrong, because indexing an empty vector below
            // would be undefined.
            ASSERT_EQ(viewportCalls.size(), 1u);
            EXPECT_EQ(viewportCalls[0].width, c.viewportWidth);
            EXPECT_EQ(viewportCalls[0].height, c.viewportHeight);
        }
        char defaultEntry[32];
        // Has to reproduce the log's own spelling, four lower-case hex digits at least; WM_CLOSE
        // gives "DefWindowProcA 0x0010".
        std::snprintf(defaultEntry, sizeof defaultEntry, "DefWindowProcA 0x%04x", c.message);
        EXPECT_EQ(logHas(defaultEntry), c.defaultCalled);
        EXPECT_EQ(logHas("PostQuitMessage 0"), c.quitPosted);
    }
}

} // namespace

// Link-time stand-in for the scene's projection: records the client size it is given.
void applyViewport(int width, int height) {
    viewportCalls.push_back({width, height});
}
