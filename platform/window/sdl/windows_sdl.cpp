// The SDL2 backend's windows: the SDL window behind a record, its state and size, showing,
// raising and focus, and its end; and the backend's table, whose entries live in the files of
// their topics.
#include "platform/window/sdl/layer_sdl.h"
#include "platform/window/sdl/window_backend_sdl.h"

WindowRecord* windowOfSdlId(Uint32 id) {
    for (WindowRecord* window : liveWindowList()) {
        SDL_Window* sdl = sdlWindowOf(window);
        if (sdl != nullptr && SDL_GetWindowID(sdl) == id) {
            return window;
        }
    }
    return nullptr;
}

WindowState windowStateOf(WindowRecord* window) {
    WindowState state = {false, false, MAKELPARAM(window->width, window->height)};
    SDL_Window* sdl = sdlWindowOf(window);
    if (sdl == nullptr) {
        return state;
    }
    const Uint32 flags = SDL_GetWindowFlags(sdl);
    state.minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
    state.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    if (window->backend->pictureWidth > 0) {
        // A scaled window's client area is its picture: the show draws that, the layer scales
        // it.
        state.drawableSize =
            MAKELPARAM(window->backend->pictureWidth, window->backend->pictureHeight);
    } else {
        int width = window->width;
        int height = window->height;
        SDL_GL_GetDrawableSize(sdl, &width, &height);
        state.drawableSize = MAKELPARAM(width, height);
    }
    return state;
}

void destroySdlSurface(WindowRecord* window) {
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

bool showSdlSurface(WindowRecord* window, bool shown) {
    SDL_Window* sdl = sdlWindowOf(window);
    const bool wasVisible = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) != 0;
    if (shown) {
        SDL_ShowWindow(sdl);
    } else {
        SDL_HideWindow(sdl);
    }
    return wasVisible;
}

// On SDL's Wayland driver a raise or a focus is a request for an activation token, answered
// later for the surface that asked: made for a window the show replaces at once (F1), the answer
// came after that window's surface was destroyed, and asking the compositor to activate it
// brought sway 1.7 down. A compositor gives a new toplevel the focus itself, so there the
// show's own window asks for nothing.
void raiseSdlSurface(WindowRecord* window) {
    if (!onWaylandDriver()) {
        SDL_RaiseWindow(sdlWindowOf(window));
    }
}

void focusSdlSurface(WindowRecord* window) {
    if (!onWaylandDriver()) {
        SDL_SetWindowInputFocus(sdlWindowOf(window));
    }
}

const WindowBackend sdlWindowBackend = {
    "sdl",          startVideo,       createSdlSurface, destroySdlSurface,
    showSdlSurface, raiseSdlSurface,  focusSdlSurface,  windowStateOf,
    pumpSdlEvents,  sdlQueueEmpty,    showSdlBox,       setSdlMode,
    restoreSdlMode, showSdlCursor,    makeSdlContext,   makeSdlContextCurrent,
    swapSdlSurface, deleteSdlContext,
};
