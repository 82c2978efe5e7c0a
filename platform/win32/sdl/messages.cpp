// The message queue over SDL's events: the quit request first, then SDL events turned into
// window messages (keys as virtual-key codes, close, size, activation); SIGINT and SIGTERM
// become a quit with code 0. Also the start of SDL's video subsystem.
#include <csignal>
#include <deque>

#include "platform/win32/sdl/input.h"
#include "platform/win32/sdl/layer.h"

namespace {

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
// after the window it was pressed in has gone).
void queueKey(const SDL_KeyboardEvent& key) {
    WindowMessage msg;
    if (!keyMessageOf(key, &msg)) {
        return;
    }
    HWND window = windowOfSdlId(key.windowID);
    if (window == nullptr) {
        window = newestWindow();
    }
    queueMessage(window, msg.message, msg.wParam, msg.lParam);
}

void queueWindowEvent(const SDL_WindowEvent& event) {
    HWND window = windowOfSdlId(event.windowID);
    if (window == nullptr) {
        return;
    }
    Uint32 flags = SDL_GetWindowFlags(window->sdlWindow);
    WindowState state = {(flags & SDL_WINDOW_MINIMIZED) != 0, (flags & SDL_WINDOW_MAXIMIZED) != 0,
                         drawableSizeParam(window)};
    WindowMessage messages[2];
    int count = windowMessagesOf(event, state, messages);
    for (int i = 0; i < count; ++i) {
        queueMessage(window, messages[i].message, messages[i].wParam, messages[i].lParam);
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
