// The message queue over SDL's events: the quit request first, then SDL events turned into
// window messages (keys as virtual-key codes, close, size, activation); SIGINT and SIGTERM
// become a quit with code 0. Also the start of SDL's video subsystem.
#include <csignal>
#include <deque>

#include "platform/win32/sdl/layer.h"

namespace {

// Key-message lParam bits: repeat count 1, Alt held, previous key state, transition.
const LPARAM repeatCountOne = 1;
const LPARAM altHeldBit = LPARAM(1) << 29;
const LPARAM previousStateBit = LPARAM(1) << 30;
const LPARAM transitionBit = LPARAM(1) << 31;

volatile std::sig_atomic_t quitSignalled = 0;
bool quitPosted = false;
int quitCode = 0;
std::deque<MSG> inputMessages;

void noteQuitSignal(int) {
    quitSignalled = 1;
}

// SDL's own handlers would turn the signals into an SDL quit event; ours say the same thing
// through the quit message, so the ordinary tear-down restores the desktop.
void catchQuitSignals() {
    struct sigaction action = {};
    action.sa_handler = noteQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

struct KeyName {
    SDL_Keycode key;
    UINT virtualKey;
};

const KeyName namedKeys[] = {
    {SDLK_BACKSPACE, VK_BACK}, {SDLK_TAB, VK_TAB},          {SDLK_RETURN, VK_RETURN},
    {SDLK_LSHIFT, VK_SHIFT},   {SDLK_RSHIFT, VK_SHIFT},     {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},  {SDLK_LALT, VK_MENU},        {SDLK_RALT, VK_MENU},
    {SDLK_PAUSE, VK_PAUSE},    {SDLK_CAPSLOCK, VK_CAPITAL}, {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_SPACE, VK_SPACE},    {SDLK_PAGEUP, VK_PRIOR},     {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},        {SDLK_HOME, VK_HOME},        {SDLK_LEFT, VK_LEFT},
    {SDLK_UP, VK_UP},          {SDLK_RIGHT, VK_RIGHT},      {SDLK_DOWN, VK_DOWN},
    {SDLK_INSERT, VK_INSERT},  {SDLK_DELETE, VK_DELETE},
};

// The virtual-key code of an SDL key, 0 for keys the layer does not name. Letters give their
// upper-case codes.
UINT virtualKeyOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<UINT>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<UINT>('0' + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<UINT>(VK_F1 + (key - SDLK_F1));
    }
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        return static_cast<UINT>(VK_NUMPAD0 + 1 + (key - SDLK_KP_1));
    }
    if (key == SDLK_KP_0) {
        return VK_NUMPAD0;
    }
    for (const KeyName& name : namedKeys) {
        if (name.key == key) {
            return name.virtualKey;
        }
    }
    return 0;
}

void queueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) {
        return;
    }
    MSG msg = {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = SDL_GetTicks();
    inputMessages.push_back(msg);
}

// Keys go to their window, or to the newest show window when SDL names none (a key released
// after the window it was pressed in has gone). Alt chords (without Ctrl) and F10 are system
// keys.
void queueKey(const SDL_KeyboardEvent& key) {
    UINT virtualKey = virtualKeyOf(key.keysym.sym);
    if (virtualKey == 0) {
        return;
    }
    HWND window = windowOfSdlId(key.windowID);
    if (window == nullptr) {
        window = newestWindow();
    }
    bool alt = (key.keysym.mod & KMOD_ALT) != 0 || virtualKey == VK_MENU;
    bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    bool system = (alt && !ctrl) || virtualKey == VK_F10;
    bool down = key.type == SDL_KEYDOWN;
    LPARAM lParam = repeatCountOne;
    if (alt) {
        lParam |= altHeldBit;
    }
    if (!down || key.repeat) {
        lParam |= previousStateBit;
    }
    if (!down) {
        lParam |= transitionBit;
    }
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    queueMessage(window, message, virtualKey, lParam);
}

bool isMinimized(HWND window) {
    return (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_MINIMIZED) != 0;
}

WPARAM activation(bool active, bool minimized) {
    return MAKEWPARAM(active ? WA_ACTIVE : WA_INACTIVE, minimized ? 1 : 0);
}

void queueWindowEvent(const SDL_WindowEvent& event) {
    HWND window = windowOfSdlId(event.windowID);
    if (window == nullptr) {
        return;
    }
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        queueMessage(window, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        bool maximized = (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_MAXIMIZED) != 0;
        queueMessage(window, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                     drawableSizeParam(window));
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        // A minimized window reports an empty client area.
        queueMessage(window, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
        queueMessage(window, WM_ACTIVATE, activation(false, true), 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        queueMessage(window, WM_ACTIVATE, activation(true, false), 0);
        queueMessage(window, WM_SIZE, SIZE_RESTORED, drawableSizeParam(window));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        queueMessage(window, WM_ACTIVATE, activation(true, isMinimized(window)), 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        queueMessage(window, WM_ACTIVATE, activation(false, isMinimized(window)), 0);
        break;
    default:
        break;
    }
}

void queueEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        queueKey(event.key);
        break;
    case SDL_WINDOWEVENT:
        queueWindowEvent(event.window);
        break;
    case SDL_QUIT:
        PostQuitMessage(0);
        break;
    default:
        break;
    }
}

// Turns SDL events into messages until one is queued or SDL has no more.
void pumpEvents() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return;
    }
    SDL_Event event;
    while (inputMessages.empty() && !quitPosted && SDL_PollEvent(&event)) {
        queueEvent(event);
    }
}

bool isHeadlessDriver(const char* driver) {
    return driver != nullptr &&
           (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
}

bool inRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool takeQuit(MSG* msg, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (!quitPosted || !inRange(WM_QUIT, filterMin, filterMax)) {
        return false;
    }
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(quitCode);
    msg->time = SDL_GetTicks();
    if (removeMsg & PM_REMOVE) {
        quitPosted = false;
    }
    return true;
}

} // namespace

// Starts SDL's video with a driver that shows something. Without a display SDL falls back to
// its drivers that show nothing; the show takes that as no display at all, unless those drivers
// were asked for by name.
bool initShowingVideo() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && isHeadlessDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

bool startVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return true;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A display server that is named but busy can refuse the first connection: try again for
    // a moment before taking it as no display (attempts, ms apart).
    const int displayAttempts = 15;
    const Uint32 displayRetryMs = 200;
    const bool displayNamed =
        SDL_getenv("DISPLAY") != nullptr || SDL_getenv("WAYLAND_DISPLAY") != nullptr;
    bool started = initShowingVideo();
    for (int attempt = 1; !started && displayNamed && attempt < displayAttempts; ++attempt) {
        SDL_Delay(displayRetryMs);
        started = initShowingVideo();
    }
    if (!started) {
        return false;
    }
    catchQuitSignals();
    applyCursorCount();
    return true;
}

void dropQueuedMessages(HWND window) {
    for (auto it = inputMessages.begin(); it != inputMessages.end();) {
        it = it->hwnd == window ? inputMessages.erase(it) : it + 1;
    }
}

BOOL WINAPI PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (msg == nullptr) {
        return FALSE;
    }
    if (quitSignalled) {
        quitSignalled = 0;
        PostQuitMessage(0);
    }
    pumpEvents();
    if (takeQuit(msg, filterMin, filterMax, removeMsg)) {
        return TRUE;
    }
    for (auto it = inputMessages.begin(); it != inputMessages.end(); ++it) {
        if ((window == nullptr || it->hwnd == window) &&
            inRange(it->message, filterMin, filterMax)) {
            *msg = *it;
            if (removeMsg & PM_REMOVE) {
                inputMessages.erase(it);
            }
            return TRUE;
        }
    }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    // No character messages are made: nothing in the show reads them.
    if (msg == nullptr) {
        return FALSE;
    }
    UINT m = msg->message;
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->message == WM_QUIT) {
        return 0;
    }
    return sendToWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
    quitPosted = true;
    quitCode = exitCode;
}
