// What the SDL2 backend's files share: the window, device-context and rendering-context records
// behind the handles, the video subsystem's start, and sending a message to a window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

struct HDC__ {
    HWND window;
};

struct HWND__ {
    std::string className;
    std::string title;
    DWORD style;
    DWORD exStyle;
    int x, y, width, height;
    WNDPROC procedure;
    // Made when the pixel format is set: GL attributes must be known before SDL creates it.
    SDL_Window* sdlWindow;
    bool pixelFormatSet;
    // The window's own device context (class style CS_OWNDC).
    HDC__ ownDc;
};

struct HGLRC__ {
    SDL_GLContext context;
    HWND window;
};

// Starts SDL's video subsystem once, with the layer's hints and signal handling; false when
// there is no display to open.
bool startVideo();

// The live window of an SDL window id, or null.
HWND windowOfSdlId(Uint32 id);
// The most recently created live window, or null.
HWND newestWindow();
// Every live window, oldest first.
const std::vector<HWND>& liveWindowList();
// True when the handle is a live window.
bool isLiveWindow(HWND window);

// Calls the window's procedure at once, as the platform does for sent messages.
LRESULT sendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The drawable size of a window in pixels, packed as WM_SIZE's lParam.
LPARAM drawableSizeParam(HWND window);

// Drops the messages still queued for a window that is going away.
void dropQueuedMessages(HWND window);

// The display mode accepted by the latest ChangeDisplaySettingsA request, if any.
bool acceptedDisplayMode(SDL_DisplayMode* mode);

// Shows or hides the mouse cursor by the ShowCursor display count, once video runs.
void applyCursorCount();

// When the frame just swapped on window was seen, in steady-clock nanoseconds: the platform's
// presentation time where it reports one, else once the display server holds the frame.
int64_t frameShownNs(SDL_Window* window);
