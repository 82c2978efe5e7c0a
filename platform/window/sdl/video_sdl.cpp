// The start of SDL's video subsystem: a driver that shows something, tried again for a moment
// when a display is named but does not answer yet. Where an X display is named (an X session,
// or Xwayland beside a Wayland compositor) the X driver comes first, so that the windows, the
// boxes and the keys take one path: SDL would otherwise prefer its Wayland driver where both
// are named, whose boxes need a dialog program of their own. The display's loss, on either
// driver, and whether the named displays answer; the cursor's visibility, which needs the
// video running.
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/window/sdl/layer_sdl.h"

namespace {

// Status of a run whose display went away under it (the X server, or the Wayland compositor
// beneath Xwayland or SDL's Wayland driver, ended).
const int displayGoneStatus = 1;

// Xlib ends the process from its handler of a lost connection, through exit(), which would run
// the static destructors while the sound library's thread still reads the music. Ending at once
// leaves everything to the system; the mode guardian restores a changed mode as after a crash.
int endWithDisplayGone(Display*) {
    endWithDisplayLost();
}

// Whether the compositor named by WAYLAND_DISPLAY (a socket name under XDG_RUNTIME_DIR, or a
// path) answers on its socket now: a wl_display.sync, answered by its callback's done event. A
// socket that only takes the connection is not enough: a process the compositor started can
// hold the listening socket after the compositor itself is gone.
bool waylandAnswers(const char* name) {
    std::string path = name;
    if (path.empty() || path[0] != '/') {
        const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr) {
            return false;
        }
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    path.copy(address.sun_path, path.size());
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0) {
        return false;
    }
    // wl_display (object 1), request 0 (sync) with the new callback's id: 12 bytes, the size in
    // the upper half of the second word. The answer is at least one 12-byte event.
    const uint32_t displayObject = 1;
    const uint32_t syncRequest = 0;
    const uint32_t callbackObject = 2;
    const uint32_t messageBytes = 12;
    const uint32_t sync[] = {displayObject, (messageBytes << 16) | syncRequest, callbackObject};
    const int answerWaitMs = 300;
    bool answered = false;
    if (connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        send(socketFd, sync, sizeof sync, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof sync)) {
        pollfd waiting = {socketFd, POLLIN, 0};
        uint32_t event[3];
        answered = poll(&waiting, 1, answerWaitMs) == 1 &&
                   recv(socketFd, event, sizeof event, MSG_WAITALL) ==
                       static_cast<ssize_t>(sizeof event) &&
                   event[0] == callbackObject;
    }
    close(socketFd);
    return answered;
}

bool xAnswers() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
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

bool displayNamed() {
    return SDL_getenv("DISPLAY") != nullptr || SDL_getenv("WAYLAND_DISPLAY") != nullptr;
}

bool namedDisplaysAnswer() {
    // A server that is there can refuse a connection for a moment (seen once in a while on
    // Xvfb just after a box's process ended): tried this many times, this many ms apart.
    const int answerAttempts = 5;
    const Uint32 answerRetryMs = 200;
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    for (int attempt = 0; attempt < answerAttempts; ++attempt) {
        if (attempt > 0) {
            SDL_Delay(answerRetryMs);
        }
        if ((wayland == nullptr || waylandAnswers(wayland)) &&
            (SDL_getenv("DISPLAY") == nullptr || xAnswers())) {
            return true;
        }
    }
    return false;
}

void endWithDisplayLost() {
    const char message[] = "The display connection was lost.\n";
    ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    (void)written;
    _exit(displayGoneStatus);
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
