// The SDL backend's input translation, driven with SDL events and no display, and what the
// show's window procedure makes of each result: the key table, Alt chords and F10 as system
// keys, and the activation and size words of minimize, restore and focus changes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/window/sdl/input_sdl.h"
#include "shell/shell.h"

namespace {

struct ViewportCall {
    int width, height;
};
std::vector<ViewportCall> viewportCalls;

struct KeyCase {
    SDL_Keycode key;
    UINT virtualKey;
};

TEST(SdlKeyTable, NamesEveryKeyOfTheShowAndLettersAsUpperCase) {
    // The expected value is the virtual key, with 0 for no key. SDL's letter codes are lower case,
    // so SDLK_a (0x61) has to come out as 'A' (0x41), while digits keep their code.
    const KeyCase cases[] = {
        {SDLK_ESCAPE, 0x1B},
        {SDLK_m, 0x4D},
        {SDLK_n, 0x4E},
        {SDLK_F1, 0x70},
        {SDLK_a, 'A'},
        {SDLK_z, 'Z'},
        {SDLK_0, '0'},
        {SDLK_9, '9'},
        {SDLK_F4, VK_F4},
        {SDLK_F10, VK_F10},
        {SDLK_F12, 0x7B},
        {SDLK_KP_0, VK_NUMPAD0},
        {SDLK_KP_9, 0x69},
        {SDLK_LALT, VK_MENU},
        {SDLK_RALT, VK_MENU},
        {SDLK_RETURN, VK_RETURN},
        // Keys the layer does not name make no message.
        {SDLK_F13, 0},
        {SDLK_AC_BACK, 0},
        {SDLK_UNKNOWN, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        EXPECT_EQ(virtualKeyOf(c.key), c.virtualKey);
    }
}

// The flag bits of a key message's lParam, above the repeat count of 1 in its low word. A plain
// release carries 1 | previousBit | transitionBit, which is 0xC0000001.
const LPARAM altBit = LPARAM(1) << 29;
const LPARAM previousBit = LPARAM(1) << 30;
const LPARAM transitionBit = LPARAM(1) << 31;
// Must lie outside the key table's indexes, as 0 is a valid one.
const int noEntry = -1;

struct KeyEventCase {
    const char* name;
    SDL_Keycode key;
    Uint16 modifiers;
    bool down;
    bool repeat;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int heldBefore;    // keyDown entry set before the message, or noEntry
    int entry;         // keyDown entry looked at after the message
    unsigned char set; // its value then
};

// Each row gives the SDL event, the message it must become, and one table entry after the window
// procedure has had that message. "M up" starts with the entry at 1 and ends at 0, while "Alt+M
// up" starts at 1 and stays there, because a system release does not touch the table. F10 is a
// system key without altBit, since no Alt is held.
const KeyEventCase keyEvents[] = {
    {"M down", SDLK_m, KMOD_NONE, true, false, WM_KEYDOWN, 'M', 1, noEntry, 'M', 1},
    {"M auto-repeat", SDLK_m, KMOD_NONE, true, true, WM_KEYDOWN, 'M', 1 | previousBit, noEntry, 'M',
     1},
    {"M up", SDLK_m, KMOD_NONE, false, false, WM_KEYUP, 'M', 1 | previousBit | transitionBit, 'M',
     'M', 0},
    {"N with Shift", SDLK_n, KMOD_LSHIFT, true, false, WM_KEYDOWN, 'N', 1, noEntry, 'N', 1},
    {"Escape down", SDLK_ESCAPE, KMOD_NONE, true, false, WM_KEYDOWN, VK_ESCAPE, 1, noEntry,
     VK_ESCAPE, 1},
    {"F1 down", SDLK_F1, KMOD_NONE, true, false, WM_KEYDOWN, VK_F1, 1, noEntry, VK_F1, 1},
    // Alt chords are system keys: Alt+M does not seek, Alt+N does not seek back.
    {"Alt+M down", SDLK_m, KMOD_LALT, true, false, WM_SYSKEYDOWN, 'M', 1 | altBit, noEntry, 'M', 0},
    {"AltGr+N down", SDLK_n, KMOD_RALT, true, false, WM_SYSKEYDOWN, 'N', 1 | altBit, noEntry, 'N',
     0},
    {"Alt+F1 down", SDLK_F1, KMOD_LALT, true, false, WM_SYSKEYDOWN, VK_F1, 1 | altBit, noEntry,
     VK_F1, 0},
    {"Alt+M up leaves M held", SDLK_m, KMOD_LALT, false, false, WM_SYSKEYUP, 'M',
     1 | altBit | previousBit | transitionBit, 'M', 'M', 1},
    {"Alt itself", SDLK_LALT, KMOD_LALT, true, false, WM_SYSKEYDOWN, VK_MENU, 1 | altBit, noEntry,
     VK_MENU, 0},
    {"F10 down", SDLK_F10, KMOD_NONE, true, false, WM_SYSKEYDOWN, VK_F10, 1, noEntry, VK_F10, 0},
    {"F10 up", SDLK_F10, KMOD_NONE, false, false, WM_SYSKEYUP, VK_F10,
     1 | previousBit | transitionBit, noEntry, VK_F10, 0},
    // With Ctrl, Alt makes no system key (the platform's AltGr): the key reaches the table.
    {"Ctrl+Alt+M down", SDLK_m, KMOD_LCTRL | KMOD_LALT, true, false, WM_KEYDOWN, 'M', 1 | altBit,
     noEntry, 'M', 1},
};

// Builds the event by hand, so SDL needs no window or keyboard. Fields not set here, such as the
// window id and scancode, are zero from the memset.
SDL_KeyboardEvent keyEvent(SDL_Keycode key, Uint16 modifiers, bool down, bool repeat) {
    SDL_KeyboardEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.repeat = repeat ? 1 : 0;
    event.keysym.sym = key;
    event.keysym.mod = modifiers;
    return event;
}

TEST(SdlKeyMessages, SystemKeysNeverReachTheKeyTable) {
    for (const KeyEventCase& c : keyEvents) {
        SCOPED_TRACE(c.name);
        // Each case on a table that an idle turn has seen: no press of an earlier case unseen.
        keysSeenByTurn();
        // Entries set by an earlier row would otherwise still read 1 and hide a system key that
        // wrongly set one.
        std::memset(keyDown, 0, sizeof keyDown);
        if (c.heldBefore != noEntry) {
            keyDown[c.heldBefore] = 1;
        }
        WindowMessage msg = {};
        // An assertion, since without a message the checks below would compare an empty one; a
        // failure here ends the test and skips the remaining rows.
        ASSERT_TRUE(keyMessageOf(keyEvent(c.key, c.modifiers, c.down, c.repeat), &msg));
        EXPECT_EQ(msg.message, c.message);
        EXPECT_EQ(msg.wParam, c.wParam);
        EXPECT_EQ(msg.lParam, c.lParam);
        // The message just made is passed on, not the row's expected one, so the table check
        // covers translation and window procedure together.
        showWindowProc(nullptr, msg.message, msg.wParam, msg.lParam);
        EXPECT_EQ(keyDown[c.entry], c.set);
    }
    // A key without a virtual key must be refused through the return value.
    WindowMessage none = {};
    EXPECT_FALSE(keyMessageOf(keyEvent(SDLK_F13, KMOD_NONE, true, false), &none));
}

// Width in the low word and height in the high word, as WM_SIZE carries them: 800 is 0x320 and 600
// is 0x258, giving 0x02580320.
const LPARAM clientSize = MAKELPARAM(800, 600);
// Not 0, because the minimize row expects a real call with size 0 x 0.
const int noViewport = -1;

struct WindowEventCase {
    const char* name;
    Uint8 event;
    bool minimized, maximized;
    // In the order they must come; the test compares them by index.
    std::vector<WindowMessage> messages;
    unsigned char activeBefore, activeAfter;
    int viewportWidth, viewportHeight; // the last applyViewport call, or noViewport
};

// In WM_ACTIVATE the low word of wParam tells active or inactive and the high word tells
// minimized. The active flag follows the high word: losing focus with 0 there leaves it 1, and
// gaining focus with 1 there leaves it 0. Minimize sends the size first and then the activation,
// restore the other way round.
const WindowEventCase windowEvents[] = {
    {"minimize",
     SDL_WINDOWEVENT_MINIMIZED,
     true,
     false,
     {{WM_SIZE, SIZE_MINIMIZED, 0}, {WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0}},
     1,
     0,
     0,
     0},
    {"restore",
     SDL_WINDOWEVENT_RESTORED,
     false,
     false,
     {{WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0}, {WM_SIZE, SIZE_RESTORED, clientSize}},
     0,
     1,
     800,
     600},
    {"focus lost, not minimized: still active",
     SDL_WINDOWEVENT_FOCUS_LOST,
     false,
     false,
     {{WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0}},
     1,
     1,
     noViewport,
     0},
    {"focus gained",
     SDL_WINDOWEVENT_FOCUS_GAINED,
     false,
     false,
     {{WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0}},
     1,
     1,
     noViewport,
     0},
    {"focus lost while minimized",
     SDL_WINDOWEVENT_FOCUS_LOST,
     true,
     false,
     {{WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0}},
     1,
     0,
     noViewport,
     0},
    {"focus gained while minimized: not active",
     SDL_WINDOWEVENT_FOCUS_GAINED,
     true,
     false,
     {{WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0}},
     0,
     0,
     noViewport,
     0},
    {"maximize",
     SDL_WINDOWEVENT_SIZE_CHANGED,
     false,
     true,
     {{WM_SIZE, SIZE_MAXIMIZED, clientSize}},
     1,
     1,
     800,
     600},
    {"moved", SDL_WINDOWEVENT_MOVED, false, false, {}, 1, 1, noViewport, 0},
};

TEST(SdlWindowMessages, MinimizeRestoreAndFocusFollowTheActivationRules) {
    for (const WindowEventCase& c : windowEvents) {
        SCOPED_TRACE(c.name);
        viewportCalls.clear();
        windowActive = c.activeBefore;
        SDL_WindowEvent event;
        std::memset(&event, 0, sizeof event);
        event.type = SDL_WINDOWEVENT;
        event.event = c.event;
        // The minimized and maximized states are passed beside the event, as a focus event does
        // not carry them. The client size is 800 x 600 even in the minimize row, whose WM_SIZE
        // must still carry 0.
        WindowState state = {c.minimized, c.maximized, clientSize};
        // Two is the most that any row expects.
        WindowMessage messages[2] = {};
        int count = windowMessagesOf(event, state, messages);
        // Has to stop the test on a mismatch, because the loop indexes the row's messages up to
        // count.
        ASSERT_EQ(count, static_cast<int>(c.messages.size()));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(messages[i].message, c.messages[i].message) << "message " << i;
            EXPECT_EQ(messages[i].wParam, c.messages[i].wParam) << "message " << i;
            EXPECT_EQ(messages[i].lParam, c.messages[i].lParam) << "message " << i;
            showWindowProc(nullptr, messages[i].message, messages[i].wParam, messages[i].lParam);
        }
        EXPECT_EQ(windowActive, c.activeAfter);
        if (c.viewportWidth == noViewport) {
            EXPECT_TRUE(viewportCalls.empty());
        } else {
            // back() on an empty vector is undefined, so this must end the test before the size is
            // read.
            ASSERT_FALSE(viewportCalls.empty());
            EXPECT_EQ(viewportCalls.back().width, c.viewportWidth);
            EXPECT_EQ(viewportCalls.back().height, c.viewportHeight);
        }
    }
}

TEST(SdlWindowMessages, TheCloseButtonBecomesAQuitWithCodeZero) {
    SDL_WindowEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_WINDOWEVENT;
    event.event = SDL_WINDOWEVENT_CLOSE;
    WindowMessage messages[2] = {};
    ASSERT_EQ(windowMessagesOf(event, WindowState{false, false, clientSize}, messages), 1);
    EXPECT_EQ(messages[0].message, static_cast<UINT>(WM_CLOSE));
    // Handling WM_CLOSE must end in a quit message on the queue, which the peek below looks for.
    showWindowProc(nullptr, messages[0].message, messages[0].wParam, messages[0].lParam);
    MSG msg = {};
    // No window or message filter, so the quit must be the first thing found; PM_REMOVE keeps it
    // from staying behind for a later test. Its wParam is the exit code.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 0u);
}

} // namespace

// Link-time stand-in for the scene's projection: records the client size it is given.
void applyViewport(int width, int height) {
    // The function stands outside the unnamed namespace so that the window procedure's call links
    // to it; only the size is kept and no GL call is made, so no context is needed.
    viewportCalls.push_back({width, height});
}
