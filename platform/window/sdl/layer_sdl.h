// What the SDL2 backend's files share: its part of a window record (the SDL window), the video
// subsystem's start, the display mode and cursor state that windows take up when made, and the
// picture buffer of a window whose picture is scaled to the output.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/window/core/core.h"

// Made when the pixel format is set: GL attributes must be known before SDL creates it.
struct BackendWindow {
    SDL_Window* sdl;
    // Where the display mode is not the process's to change (a Wayland compositor, Xwayland):
    // the size in pixels of the picture the show draws, which the window shows scaled to its
    // whole drawable with the aspect kept. 0 for a window that shows its drawable as drawn.
    int pictureWidth;
    int pictureHeight;
};

// The framebuffer a context draws a scaled window's picture into; 0 names while none is made.
struct PictureBuffer {
    unsigned framebuffer;
    unsigned colour;
    unsigned depth;
};

struct BackendContext {
    SDL_GLContext context;
    PictureBuffer picture;
};

// The backend's table entries (window_backend_sdl.h), by the file that holds them.
// video_sdl.cpp
bool startVideo();
void showSdlCursor(bool shown);
// windows_sdl.cpp
WindowState windowStateOf(WindowRecord* window);
void destroySdlSurface(WindowRecord* window);
bool showSdlSurface(WindowRecord* window, bool shown);
void raiseSdlSurface(WindowRecord* window);
void focusSdlSurface(WindowRecord* window);
// events_sdl.cpp
void pumpSdlEvents();
void sdlQueueEmpty();
// message_box_sdl.cpp
bool showSdlBox(WindowRecord* owner, const char* text, const char* caption, UINT type, int* answer);
// display_sdl.cpp
LONG setSdlMode(const DEVMODEA& mode, DWORD flags);
void restoreSdlMode();
// gl_context_sdl.cpp
bool createSdlSurface(WindowRecord* window, const PIXELFORMATDESCRIPTOR& request);
BackendContext* makeSdlContext(WindowRecord* window);
bool makeSdlContextCurrent(WindowRecord* window, ContextRecord* context);
void swapSdlSurface(WindowRecord* window, ContextRecord* current);
void deleteSdlContext(ContextRecord* context);

// The SDL window of a window record, or null before its pixel format is set.
inline SDL_Window* sdlWindowOf(WindowRecord* window) {
    return window->backend != nullptr ? window->backend->sdl : nullptr;
}

// startVideo: starts SDL's video subsystem once, with the layer's hints and signal handling;
// false when there is no display to open.

// From then on SIGINT and SIGTERM become a quit with code 0. Idempotent.
void catchQuitSignals();

// While a box is up (atOnce true) the show's loop does not turn to see a quit: SIGINT and
// SIGTERM end the run at once with status 0, the box's process ending with the show.
void endAtQuitSignal(bool atOnce);

// Whether a display is named in the environment: DISPLAY or WAYLAND_DISPLAY.
bool displayNamed();

// Whether every display server named in the environment takes a connection now: the X server
// of DISPLAY and the Wayland compositor of WAYLAND_DISPLAY, tried again for up to a second
// before the answer is no. True when none is named.
bool namedDisplaysAnswer();

// The display server went away under the show (the X server, or the Wayland compositor beneath
// Xwayland or SDL's Wayland driver): ends the run at once with status 1 and "The display
// connection was lost." on standard error. Safe in a signal handler.
[[noreturn]] void endWithDisplayLost();

// Whether SDL's video runs on its Wayland driver.
bool onWaylandDriver();

// The live window of an SDL window id, or null.
WindowRecord* windowOfSdlId(Uint32 id);

// The display mode accepted by the latest ChangeDisplaySettingsA request, if any.
bool acceptedDisplayMode(SDL_DisplayMode* mode);

// The picture size accepted by the latest ChangeDisplaySettingsA request where the display's
// mode stays as it is (see BackendWindow), if any.
bool acceptedScaledPicture(int* width, int* height);

// Where a picture of pictureWidth x pictureHeight goes in a drawable of width x height: scaled
// as large as fits, aspect kept, centred; x, y, width and height in drawable pixels (the
// rounded-down share on the shorter side, the odd pixel of a margin on the far side).
struct Placement {
    int x, y, width, height;
};
Placement placePicture(int pictureWidth, int pictureHeight, int width, int height);

// In the current context, which belongs to a scaled window: makes its picture buffer when it
// has none, and draws into it. False when the context offers no framebuffer objects.
bool drawIntoPicture(ContextRecord* context);

// Shows the picture of a scaled window: the picture buffer scaled into the window's drawable,
// aspect kept, centred on black, then the swap; drawing goes on into the picture buffer.
void swapPicture(ContextRecord* context, SDL_Window* window, int pictureWidth, int pictureHeight);

// When the frame just swapped on window was seen, in steady-clock nanoseconds: the platform's
// presentation time where it reports one, else once the display server holds the frame.
int64_t frameShownNs(SDL_Window* window);
