// What the page backend's files share: its part of a window record (the window's own canvas),
// the rendering-context record over a WebGL 1 context, and the wait for the next animation
// frame that a swapped frame and an empty queue use.
#pragma once

#include <emscripten/html5_webgl.h>

#include <string>

#include "platform/window/core/core.h"

// Made when the pixel format is set: the canvas's drawing buffer is made with the format's
// depth and alpha, once.
struct BackendWindow {
    std::string canvasId; // the element id; "#" + canvasId selects it
    bool shown;
    bool depth; // the format's depth request, which WebGL takes when the context is made
};

struct HGLRC__ {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
    HWND window;
};

// The canvas element id of a window, or "" before its pixel format is set.
inline std::string canvasIdOf(HWND window) {
    return window->backend != nullptr ? window->backend->canvasId : std::string();
}

// Gives the page its turn until its next animation frame (a timer while the page is hidden);
// the loop runs on from there.
void waitForFrame();
// True when the page has had its turn since the last empty look into the queue.
extern bool frameWaited;
// A swapped frame for the page: the page's turn comes at the next look for events (or the next
// swap), so that the keys pressed meanwhile are in the queue before the next frame is drawn.
void handFrameOver();

// True while the page is hidden (another tab, a minimized browser): a minimized window.
bool pageHidden();

// Shows or hides the mouse cursor over the canvases by the ShowCursor display count.
void applyCursorCount();
