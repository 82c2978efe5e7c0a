// What the page backend's files share: its part of a window record (the window's own canvas),
// its part of a rendering context (a WebGL 1 context), the table's entries, and the wait for the
// next animation frame that a swapped frame and an empty queue use.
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

struct BackendContext {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
};

// The backend's table entries (window_backend_web.h), by the file that holds them.
// windows_web.cpp
bool startPage();
WindowState canvasState(WindowRecord* window);
void removeCanvas(WindowRecord* window);
bool showCanvas(WindowRecord* window, bool shown);
void raiseCanvas(WindowRecord* window);
void focusCanvas(WindowRecord* window);
// events_web.cpp
void pumpPageEvents();
void pageQueueEmpty();
// message_box_web.cpp
bool showPageBox(WindowRecord* owner, const char* text, const char* caption, UINT type,
                 int* answer);
// display_web.cpp
LONG setPageMode(const DEVMODEA& mode, DWORD flags);
void restorePageMode();
void showPageCursor(bool shown);
// gl_context_web.cpp
bool makeCanvas(WindowRecord* window, const PIXELFORMATDESCRIPTOR& request);
BackendContext* makeWebglContext(WindowRecord* window);
bool makeWebglContextCurrent(WindowRecord* window, ContextRecord* context);
void swapCanvas(WindowRecord* window, ContextRecord* current);
void deleteWebglContext(ContextRecord* context);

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
