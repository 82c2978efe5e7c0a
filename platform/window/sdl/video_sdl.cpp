// The start of SDL's video subsystem: a driver that shows something, tried again for a moment
// when a display is named but does not answer yet. Where an X display is named (an X session,
// or Xwayland beside a Wayland compositor) the X driver comes first, so that the windows, the
// boxes and the keys take one path: SDL would otherwise prefer its Wayland driver where both
// are named, whose boxes need a dialog program of their own. The X driver's lost connection;
// the cursor's visibility, which needs the video running.
#include <X11/Xlib.h>

#include "platform/window/sdl/layer_sdl.h"

namespace {

// Xlib ends the process from its handler of a lost connection, through exit(), which would run
// the static destructors while the sound library's thread still reads the music. Ending at once
// leaves everything to the system; the mode guardian restores a changed mode as after a crash.
int endWithDisplayGone(Display*) {
    endWithDisplayLost();
}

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
    // A driver named by the viewer is SDL's to honour; else X first where a display is named.
    const bool driverNamed = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
    if (!driverNamed && SDL_getenv("DISPLAY") != nullptr) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            return true;
        }
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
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
    bool started = initShowingVideo();
    for (int attempt = 1; !started && displayNamed() && attempt < displayAttempts; ++attempt) {
        SDL_Delay(displayRetryMs);
        started = initShowingVideo();
    }
    if (!started) {
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && SDL_strcmp(driver, "x11") == 0) {
        XSetIOErrorHandler(endWithDisplayGone);
    }
    // SDL's Wayland driver reports a lost compositor as an ordinary quit, which the event pump
    // tells apart (see pumpSdlEvents).
    catchQuitSignals();
    showSdlCursor(cursorShown());
    return true;
}

bool onWaylandDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && driver != nullptr &&
           SDL_strcmp(driver, "wayland") == 0;
}

// The cursor over SDL's windows: takes effect once video runs, whose start applies the
// core's state.
void showSdlCursor(bool shown) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    }
}
