// What the SDL2 backend's files share: its part of a window record (the SDL window), the video
// subsystem's start, and the display mode and cursor state that windows take up when made.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/win32/core/core.h"

// Made when the pixel format is set: GL attributes must be known before SDL creates it.
struct BackendWindow {
    SDL_Window* sdl;
};

struct HGLRC__ {
    SDL_GLContext context;
    HWND window;
};

// The SDL window of a window record, or null before its pixel format is set.
inline SDL_Window* sdlWindowOf(HWND window) {
    return window->backend != nullptr ? window->backend->sdl : nullptr;
}

// Starts SDL's video subsystem once, with the layer's hints and signal handling; false when
// there is no display to open.
bool startVideo();

// From then on SIGINT and SIGTERM become a quit with code 0.
void catchQuitSignals();

// The live window of an SDL window id, or null.
HWND windowOfSdlId(Uint32 id);

// The display mode accepted by the latest ChangeDisplaySettingsA request, if any.
bool acceptedDisplayMode(SDL_DisplayMode* mode);

// Shows or hides the mouse cursor by the ShowCursor display count, once video runs.
void applyCursorCount();

// When the frame just swapped on window was seen, in steady-clock nanoseconds: the platform's
// presentation time where it reports one, else once the display server holds the frame.
int64_t frameShownNs(SDL_Window* window);
