// The display servers named in the environment: whether one is named, whether they answer now,
// and the run's end when one goes away under the show (the X server, or the Wayland compositor
// beneath Xwayland or SDL's Wayland driver).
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

} // namespace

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
