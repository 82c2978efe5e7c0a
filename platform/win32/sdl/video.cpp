// The start of SDL's video subsystem: a driver that shows something, tried again for a moment
// when a display is named but does not answer yet.
#include "platform/win32/sdl/layer.h"

namespace {

// A display server that is named but busy can refuse the first connection: tried this many
// times, this many ms apart, before taking it as no display.
const int displayAttempts = 15;
const Uint32 displayRetryMs = 200;

bool isHeadlessDriver(const char* driver) {
    return driver != nullptr &&
           (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
}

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

} // namespace

bool startVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return true;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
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

bool backendStart() {
    return startVideo();
}
