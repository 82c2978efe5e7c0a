// The window layer's core: the platform's window, message, dialog, display-mode and GL-context
// calls (platform/window/win32.h), implemented once over a backend table. The core owns the
// registries (classes, windows, rendering contexts), the message queue, the cursor's display
// count and the rules every backend keeps; a backend fills the table with what only it can do.
//
// Words of the table:
// - surface: what a backend shows a window on (an SDL window, a canvas). A window has one from
//   its SetPixelFormat on, until DestroyWindow; window->backend is the backend's record of it,
//   null before.
// - pump: turning the backend's waiting events into messages in the core's queue.
// - box: a modal message box, answered with one of the platform's ID* codes.
// - mode: a fullscreen display mode request (width and height in pixels, both above 0).
// - context: a rendering context on a window's surface; the core keeps the handle
//   (HGLRC__), the backend its own part of it (BackendContext).
//
// Invariants the core keeps for every backend:
// - Showing a window sends WM_ACTIVATE (active, with the minimized word) and then WM_SIZE with
//   the client size, or SIZE_MINIMIZED with 0 x 0 while the surface is out of sight.
// - The cursor is shown while ShowCursor's display count is 0 or more; it starts at 0.
// - A box that cannot be shown writes "caption: text" and a line end to standard error and
//   answers with its first button (Yes for the Yes/No sets, else OK).
// - A window's pixel format is set once, only to the one format the core offers (onlyFormat),
//   for a request of an RGBA OpenGL window.
// - A context is live from wglCreateContext until wglDeleteContext; deleting the current one
//   leaves none current. A destroyed window's queued messages are dropped with it.
#pragma once

#include <string>
#include <vector>

#include "platform/window/win32.h"

// A backend's own part of a window (its native window, canvas, ...), defined by the backend.
struct BackendWindow;
// A backend's own part of a rendering context, defined by the backend.
struct BackendContext;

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
    // The window's surface, made by the backend at SetPixelFormat; null until then.
    BackendWindow* backend;
};

struct HGLRC__ {
    HWND window; // the window it was made on
    BackendContext* backend;
};

// Class atoms of registered classes start here, as the platform's do.
const ATOM firstClassAtom = 0xC000;
// The one pixel format index the core offers: RGBA, double-buffered, drawn by OpenGL.
const int onlyFormat = 1;

// Messages as the core builds and queues them.
struct WindowMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What a window's surface shows when the core or a pump asks.
struct WindowState {
    bool minimized;
    bool maximized;
    LPARAM drawableSize; // MAKELPARAM(width, height) of the client area, in pixels
};

// What only a backend can do. Every entry is called on the show's thread.
struct WindowBackend {
    const char* name;
    // Before the first window: false when there is nothing to show a window on. Called at
    // every CreateWindowExA; a backend starts once.
    bool (*start)();
    // Makes window's surface for a supported request and sets window->backend; false when
    // none can be made.
    bool (*createSurface)(HWND window, const PIXELFORMATDESCRIPTOR& request);
    // During DestroyWindow, after WM_DESTROY and once the window is out of the live list:
    // releases window->backend, which is null where the window never had a surface.
    void (*destroySurface)(HWND window);
    // Shows or hides the surface; returns whether it was visible before.
    bool (*showSurface)(HWND window, bool shown);
    // Brings the surface to the front (SetForegroundWindow), and gives it the keyboard (SetFocus).
    void (*raise)(HWND window);
    void (*focus)(HWND window);
    // The state of a window with a surface.
    WindowState (*state)(HWND window);
    // At every look into the queue: turns waiting events into queued messages, until one is
    // queued or none is left.
    void (*pump)();
    // After a look that found the queue empty (the page gives the browser its turn there).
    void (*queueEmpty)();
    // Shows a box and waits for its answer; false when no box can be shown here.
    bool (*showBox)(HWND owner, const char* text, const char* caption, UINT type, int* answer);
    // A mode request (CDS_TEST asks only whether it would be taken); a DISP_CHANGE_* code.
    LONG (*setMode)(const DEVMODEA& mode, DWORD flags);
    // Back to the desktop's own mode.
    void (*restoreMode)();
    // Shows or hides the mouse cursor over the layer's surfaces.
    void (*showCursor)(bool shown);
    // A context on window's surface, leaving the current one current; null when refused.
    BackendContext* (*makeContext)(HWND window);
    // Makes context current on window's surface; both null: no context current.
    bool (*makeCurrent)(HWND window, HGLRC context);
    // Shows what was drawn on window's surface and tells the presentation clock when it is
    // seen; current is the window's current context, or null where none of its is current.
    void (*swap)(HWND window, HGLRC current);
    // Releases a live context's own part; it is no longer current when this returns.
    void (*deleteContext)(HGLRC context);
};

// The backend of this build, chosen in one place per platform (platform/window/backend_*.cpp).
extern const WindowBackend* const windowBackend;

// Windows.

// True when the handle is a live window.
bool isLiveWindow(HWND window);
// True when the handle is a live window with its surface.
bool hasSurface(HWND window);
// Every live window, oldest first.
const std::vector<HWND>& liveWindowList();
// The most recently created live window, or null.
HWND newestWindow();
// Calls the window's procedure at once, as the platform does for sent messages; 0 for a window
// that is gone.
LRESULT sendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// True while the cursor's display count is 0 or more.
bool cursorShown();

// The message queue.

// Puts a message for a live window at the end of the queue; one for no window is dropped.
void queueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// True when a message or the quit request waits.
bool messageWaiting();

// Translation into messages.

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

// The messages of a change, in order, into out (room for two); returns how many.
int changeMessages(WindowChange change, const WindowState& state, WindowMessage* out);
