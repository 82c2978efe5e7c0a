// Display modes and the cursor: a fullscreen mode request is checked against the modes the
// display offers and takes effect when the fullscreen window appears; restoring brings the
// desktop mode back. The guardian holds the desktop's configuration while a change is in force,
// so that it comes back however the process ends. Under a Wayland compositor (natively or
// through Xwayland) the output's mode is the compositor's: there a request is accepted as a
// picture of that size, which the fullscreen window shows scaled to the output, aspect kept,
// and the output keeps its mode.
#include <vector>

#include "platform/window/sdl/layer_sdl.h"
#include "platform/window/randr/mode_guardian_randr.h"

namespace {

const int displayIndex = 0;

bool modeAccepted = false;
SDL_DisplayMode requestedMode;
bool scaledAccepted = false;
int scaledWidth = 0;
int scaledHeight = 0;

// Xwayland names its RandR outputs so; SDL's X11 displays take the outputs' names.
const char xwaylandOutputPrefix[] = "XWAYLAND";

bool findExactMode(int width, int height, SDL_DisplayMode* found) {
    int count = SDL_GetNumDisplayModes(displayIndex);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(displayIndex, i, &mode) == 0 && mode.w == width &&
            mode.h == height) {
            // Modes come sorted by refresh rate, fastest first: the refresh is the system's.
            *found = mode;
            return true;
        }
    }
    return false;
}

// Leaves fullscreen on every window that holds the changed mode; SDL then puts the desktop
// mode back.
void restoreDesktopMode() {
    for (WindowRecord* window : liveWindowList()) {
        if (sdlWindowOf(window) != nullptr &&
            (SDL_GetWindowFlags(sdlWindowOf(window)) & SDL_WINDOW_FULLSCREEN) != 0) {
            SDL_SetWindowFullscreen(sdlWindowOf(window), 0);
        }
    }
    modeAccepted = false;
    scaledAccepted = false;
    disarmModeGuardian();
}

// Only X changes the display's own mode; other drivers change nothing the process outlives.
bool changesDisplayMode() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && SDL_strcmp(driver, "x11") == 0;
}

// The output belongs to a Wayland compositor: SDL's Wayland driver only emulates modes, by
// stretching the window over the output, and Xwayland's modes are its own emulation too.
bool compositorOwnsMode() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && SDL_strcmp(driver, "wayland") == 0) {
        return true;
    }
    const char* name = SDL_GetDisplayName(displayIndex);
    return changesDisplayMode() && name != nullptr &&
           SDL_strncmp(name, xwaylandOutputPrefix, sizeof xwaylandOutputPrefix - 1) == 0;
}

} // namespace

bool acceptedDisplayMode(SDL_DisplayMode* mode) {
    if (modeAccepted) {
        *mode = requestedMode;
    }
    return modeAccepted;
}

bool acceptedScaledPicture(int* width, int* height) {
    if (scaledAccepted) {
        *width = scaledWidth;
        *height = scaledHeight;
    }
    return scaledAccepted;
}

void restoreSdlMode() {
    restoreDesktopMode();
}

LONG setSdlMode(const DEVMODEA& mode, DWORD flags) {
    if (!startVideo()) {
        return DISP_CHANGE_FAILED;
    }
    if (compositorOwnsMode()) {
        if ((flags & CDS_TEST) == 0) {
            scaledWidth = static_cast<int>(mode.dmPelsWidth);
            scaledHeight = static_cast<int>(mode.dmPelsHeight);
            scaledAccepted = true;
        }
        return DISP_CHANGE_SUCCESSFUL;
    }
    SDL_DisplayMode found;
    if (!findExactMode(static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                       &found)) {
        return DISP_CHANGE_BADMODE;
    }
    // dmBitsPerPel is not matched against the display: a modern display keeps its depth, so
    // the bits are a request on the GL colour buffer, which the pixel format carries.
    if ((flags & CDS_TEST) == 0) {
        if (changesDisplayMode()) {
            armModeGuardian();
        }
        requestedMode = found;
        modeAccepted = true;
    }
    return DISP_CHANGE_SUCCESSFUL;
}
