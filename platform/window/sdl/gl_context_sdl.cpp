// Pixel formats, rendering contexts and presentation over SDL's OpenGL windows: the pixel
// format request becomes SDL's GL attributes and the SDL window; swaps wait for the vertical
// blank where the display offers it and are paced to the refresh where they cannot wait; each
// swap tells the presentation clock when its frame was seen. A scaled window's context draws
// into its picture buffer, which the swap shows scaled to the window.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/present/present.h"
#include "platform/window/sdl/layer_sdl.h"

namespace {

// Colour bits below this are raised to it: the show asks for at least 16.
const int minimumColourBits = 16;
const int fullChannelBits = 8;
// Refresh rate assumed when the display reports none, in hertz.
const int fallbackRefreshHz = 60;

std::chrono::steady_clock::time_point lastPresent;

// SDL's sizes are minimums: 0 for alpha, stencil and accumulation asks for none, though the
// visual chosen may carry bits the show never uses.
void setGlAttributes(const PIXELFORMATDESCRIPTOR& request) {
    int colourBits = std::max<int>(request.cColorBits, minimumColourBits);
    int channelBits = std::min(colourBits / 3, fullChannelBits);
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (request.dwFlags & PFD_DOUBLEBUFFER) != 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE, std::min(colourBits, 3 * fullChannelBits));
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, request.cAlphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.cDepthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.cStencilBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, request.cAccumRedBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, request.cAccumGreenBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, request.cAccumBlueBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, request.cAccumAlphaBits);
}

Uint32 sdlWindowFlags(const WindowRecord& window, bool fullscreenMode, bool scaledMode) {
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if ((window.style & WS_POPUP) != 0) {
        if (scaledMode) {
            return flags | SDL_WINDOW_FULLSCREEN_DESKTOP;
        }
        return flags | (fullscreenMode ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_BORDERLESS);
    }
    if ((window.style & WS_CAPTION) != WS_CAPTION) {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    if ((window.style & WS_THICKFRAME) != 0) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    return flags;
}

// A popup window after an accepted mode request covers the display in that mode; after a
// request the compositor's output takes as a picture size, it covers the output at the
// output's mode and shows that picture scaled; any other window gets a client area of its size
// at its position.
bool makeSdlWindow(WindowRecord* window) {
    SDL_DisplayMode mode;
    int pictureWidth = 0, pictureHeight = 0;
    const bool popup = (window->style & WS_POPUP) != 0;
    bool fullscreenMode = popup && acceptedDisplayMode(&mode);
    bool scaledMode =
        popup && !fullscreenMode && acceptedScaledPicture(&pictureWidth, &pictureHeight);
    if (!scaledMode) {
        pictureWidth = pictureHeight = 0;
    }
    SDL_Window* made =
        SDL_CreateWindow(window->title.c_str(), window->x, window->y, window->width, window->height,
                         sdlWindowFlags(*window, fullscreenMode, scaledMode));
    if (made == nullptr) {
        return false;
    }
    if (fullscreenMode && SDL_SetWindowDisplayMode(made, &mode) != 0) {
        SDL_DestroyWindow(made);
        return false;
    }
    window->backend = new BackendWindow{made, pictureWidth, pictureHeight};
    SDL_DisableScreenSaver();
    return true;
}

std::chrono::nanoseconds refreshPeriod(SDL_Window* window) {
    SDL_DisplayMode mode;
    int hz = fallbackRefreshHz;
    if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) {
        hz = mode.refresh_rate;
    }
    return std::chrono::nanoseconds(1000000000LL / hz);
}

// Keeps presentations at least one refresh period apart. A swap that waited for the vertical
// blank already is, give or take the clock's jitter; one that cannot wait (a minimized window,
// a display without vertical blank, a software swap) waits out the rest of the period here.
void paceSwap(SDL_Window* window) {
    auto now = std::chrono::steady_clock::now();
    auto due = lastPresent + refreshPeriod(window);
    if (now < due) {
        std::this_thread::sleep_until(due);
        lastPresent = due;
    } else {
        lastPresent = now;
    }
}

} // namespace

bool createSdlSurface(WindowRecord* window, const PIXELFORMATDESCRIPTOR& request) {
    setGlAttributes(request);
    return makeSdlWindow(window);
}

BackendContext* makeSdlContext(WindowRecord* window) {
    // SDL makes a new context current; the platform's call leaves the current one alone.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindowOf(window));
    SDL_GL_MakeCurrent(previousWindow, previousContext);
    if (context == nullptr) {
        return nullptr;
    }
    return new BackendContext{context, {0, 0, 0}};
}

bool makeSdlContextCurrent(WindowRecord* window, ContextRecord* context) {
    if (context == nullptr) {
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    }
    if (SDL_GL_MakeCurrent(sdlWindowOf(window), context->backend->context) != 0) {
        return false;
    }
    // Vertical-blank waits where the display offers them; paceSwap covers the rest.
    SDL_GL_SetSwapInterval(1);
    // Without framebuffer objects a scaled window shows its drawable as drawn, at its own size.
    BackendWindow* backend = window->backend;
    if (backend->pictureWidth > 0 && !drawIntoPicture(context)) {
        backend->pictureWidth = backend->pictureHeight = 0;
    }
    return true;
}

void deleteSdlContext(ContextRecord* context) {
    if (SDL_GL_GetCurrentContext() == context->backend->context) {
        SDL_GL_MakeCurrent(nullptr, nullptr);
    }
    SDL_GL_DeleteContext(context->backend->context);
    delete context->backend;
    context->backend = nullptr;
}

void swapSdlSurface(WindowRecord* window, ContextRecord* current) {
    const BackendWindow& backend = *window->backend;
    // The picture buffer is drawn into only while the window's context is SDL's current one.
    if (current != nullptr && SDL_GL_GetCurrentContext() != current->backend->context) {
        current = nullptr;
    }
    if (backend.pictureWidth > 0 && current != nullptr) {
        swapPicture(current, backend.sdl, backend.pictureWidth, backend.pictureHeight);
    } else {
        SDL_GL_SwapWindow(backend.sdl);
    }
    presentFrameShown(frameShownNs(backend.sdl));
    paceSwap(backend.sdl);
}
