// The window layer's core, beneath its backends (SDL, the page): the records behind window and
// device-context handles, the class registry, the message queue and the key and window-state
// translation into the platform's messages. Each backend provides the calls of its own below.
#pragma once

#include <string>
#include <vector>

#include "platform/window/win32.h"

// A backend's own part of a window (its native window, canvas, ...), defined by the backend.
struct BackendWindow;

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
    bool pixelFormatSet;
    // The window's own device context (class style CS_OWNDC).
    HDC__ ownDc;
    // Made by the backend, null until then.
    BackendWindow* backend;
};

// Windows.

// True when the handle is a live window.
bool isLiveWindow(HWND window);

// The one pixel format index the backends offer: RGBA, double-buffered, drawn by OpenGL.
// ChoosePixelFormat (core/windows.cpp) answers it for a live window's supported request.
const int onlyFormat = 1;
// True when dc's live window can take format: the one format, for a request of an RGBA OpenGL
// window, on a window whose format was not set before (a window's format is set once).
bool pixelFormatSettable(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request);
// Rendering contexts. The backend's wglCreateContext notes each context it made, its
// wglDeleteContext forgets it; a context is live in between.
void noteContextMade(HGLRC context);
bool isLiveContext(HGLRC context);
void forgetContext(HGLRC context);
// Every live window, oldest first.
const std::vector<HWND>& liveWindowList();
// The most recently created live window, or null.
HWND newestWindow();
// Calls the window's procedure at once, as the platform does for sent messages; 0 for a window
// that is gone.
LRESULT sendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The message queue.

// Puts a message for a live window at the end of the queue; one for no window is dropped.
void queueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// True when a message or the quit request waits.
bool messageWaiting();

// Translation into messages.

struct WindowMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A key as a backend sees it, named by its virtual-key code.
struct KeyStroke {
    UINT virtualKey;
    bool down;
    bool repeat; // an auto-repeated key-down
    bool alt;
    bool ctrl;
};

// The key message of a stroke: WM_KEYDOWN or WM_KEYUP, or WM_SYSKEYDOWN or WM_SYSKEYUP for Alt
// chords without Ctrl, for Alt itself and for F10, with the key-message lParam bits.
WindowMessage keyMessage(const KeyStroke& stroke);

// What happened to a window, as every backend can tell it.
enum WindowChange {
    windowClosed,    // the viewer asks the window to close
    windowResized,   // its client area has a new size
    windowMinimized, // minimized, or otherwise out of sight
    windowRestored,  // back from minimized
    focusGained,
    focusLost,
};

// What a window's state holds when a change arrives.
struct WindowState {
    bool minimized;
    bool maximized;
    LPARAM drawableSize; // MAKELPARAM(width, height) of the drawable
};

// The messages of a change, in order, into out (room for two); returns how many.
int changeMessages(WindowChange change, const WindowState& state, WindowMessage* out);

// Provided by each backend for the core.

// Before the first window: false when the backend has nothing to show a window on.
bool backendStart();
// At every look into the queue: turns the backend's waiting events into queued messages, until
// one is queued or none is left.
void backendPollEvents();
// After a look that found the queue empty.
void backendQueueEmpty();
// During DestroyWindow, after WM_DESTROY and once the window is out of the live list: releases
// the backend's own part.
void backendWindowGone(HWND window);
// The drawable size of a window in pixels, packed as WM_SIZE's lParam.
LPARAM backendClientSize(HWND window);
