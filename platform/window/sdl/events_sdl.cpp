// The SDL2 backend's events: SDL key and window events turned into the core's queued messages
// (keys as virtual-key codes, close, size, activation), SDL's quit and the quit signals as the
// quit request with code 0, and SDL's quit for a compositor that went away as the display's
// loss.
#include <unistd.h>

#include <csignal>

#include "platform/window/sdl/input_sdl.h"
#include "platform/window/sdl/layer_sdl.h"

namespace {

volatile std::sig_atomic_t quitSignalled = 0;
// Set while a box is up: a quit signal then ends the run at once.
volatile std::sig_atomic_t quitAtOnce = 0;

// Status of a run ended by SIGINT or SIGTERM, as of one the viewer quit.
const int quitStatus = 0;

void noteQuitSignal(int) {
    if (quitAtOnce) {
        _exit(quitStatus);
    }
    quitSignalled = 1;
}

// Keys go to their window, or to the newest show window when SDL names none (a key released
// after the window it was pressed in has gone).
void queueKey(const SDL_KeyboardEvent& key) {
    WindowMessage msg;
    if (!keyMessageOf(key, &msg)) {
        return;
    }
    WindowRecord* window = windowOfSdlId(key.windowID);
    if (window == nullptr) {
        window = newestWindow();
    }
    queueMessage(window, msg.message, msg.wParam, msg.lParam);
}

void queueWindowEvent(const SDL_WindowEvent& event) {
    WindowRecord* window = windowOfSdlId(event.windowID);
    if (window == nullptr) {
        return;
    }
    WindowMessage messages[2];
    int count = windowMessagesOf(event, windowStateOf(window), messages);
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
        // SDL's Wayland driver ends a lost compositor's connection with a quit; so would any
        // driver whose server went away without a word.
        if (!namedDisplaysAnswer()) {
            endWithDisplayLost();
        }
        PostQuitMessage(0);
        break;
    default:
        break;
    }
}

} // namespace

// SDL's own handlers would turn the signals into an SDL quit event; ours say the same thing
// through the quit message, so the ordinary tear-down restores the desktop.
void endAtQuitSignal(bool atOnce) {
    quitAtOnce = atOnce ? 1 : 0;
}

void catchQuitSignals() {
    struct sigaction action = {};
    action.sa_handler = noteQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void pumpSdlEvents() {
    if (quitSignalled) {
        quitSignalled = 0;
        PostQuitMessage(0);
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return;
    }
    SDL_Event event;
    while (!messageWaiting() && SDL_PollEvent(&event)) {
        queueEvent(event);
    }
}

// The loop never waits on an empty queue: only the swap paces it.
void sdlQueueEmpty() {}
