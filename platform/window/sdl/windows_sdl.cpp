// The SDL2 backend's windows: the SDL window behind a record, its size, showing, raising and
// focus, and its end; the frame that AdjustWindowRectEx adds (none here).
#include "platform/window/sdl/layer.h"

namespace {

HWND focusWindow = nullptr;

} // namespace

HWND windowOfSdlId(Uint32 id) {
    for (HWND window : liveWindowList()) {
        SDL_Window* sdl = sdlWindowOf(window);
        if (sdl != nullptr && SDL_GetWindowID(sdl) == id) {
            return window;
        }
    }
    return nullptr;
}

LPARAM backendClientSize(HWND window) {
    int width = window->width;
    int height = window->height;
    // A scaled window's client area is its picture: the show draws that, the layer scales it.
    if (window->backend != nullptr && window->backend->pictureWidth > 0) {
        return MAKELPARAM(window->backend->pictureWidth, window->backend->pictureHeight);
    }
    if (sdlWindowOf(window) != nullptr) {
        SDL_GL_GetDrawableSize(sdlWindowOf(window), &width, &height);
    }
    return MAKELPARAM(width, height);
}

void backendWindowGone(HWND window) {
    if (focusWindow == window) {
        focusWindow = nullptr;
    }
    if (window->backend != nullptr) {
        SDL_DestroyWindow(window->backend->sdl);
        // Sends the destruction to the display now, as the platform's window is gone at once,
        // not when the next event poll flushes the connection (a modal box may come first).
        SDL_PumpEvents();
        delete window->backend;
        window->backend = nullptr;
    }
    // The screen saver stays off while a show window exists.
    if (liveWindowList().empty()) {
        SDL_EnableScreenSaver();
    }
}

BOOL WINAPI AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) {
    // The frame and title bar belong to the X window manager and lie outside the window that
    // SDL makes, so the outer rectangle of a window here is its client rectangle.
    return rect != nullptr ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    // A window becomes visible once it has its pixel format, which is when SDL makes it.
    if (!isLiveWindow(window) || sdlWindowOf(window) == nullptr) {
        return FALSE;
    }
    SDL_Window* sdl = sdlWindowOf(window);
    bool wasVisible = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) != 0;
    if (showCommand == SW_HIDE) {
        SDL_HideWindow(sdl);
        return wasVisible ? TRUE : FALSE;
    }
    SDL_ShowWindow(sdl);
    // Showing activates the window and reports its client size, as the platform does.
    sendToWindow(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    sendToWindow(window, WM_SIZE, SIZE_RESTORED, backendClientSize(window));
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND window) {
    if (!isLiveWindow(window) || sdlWindowOf(window) == nullptr) {
        return FALSE;
    }
    SDL_RaiseWindow(sdlWindowOf(window));
    return TRUE;
}

HWND WINAPI SetFocus(HWND window) {
    if (!isLiveWindow(window) || sdlWindowOf(window) == nullptr) {
        return nullptr;
    }
    HWND previous = focusWindow;
    SDL_SetWindowInputFocus(sdlWindowOf(window));
    focusWindow = window;
    return previous;
}
