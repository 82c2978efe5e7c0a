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
// - record: what a handle points to (WindowRecord, DcRecord, ContextRecord), kept by the core.
// - context: a rendering context on a window's surface; the core keeps its record, the backend
//   its own part of it (BackendContext).
// - watch: a backend's look at every public call before it takes effect, with the power to
//   refuse it; only the recording stand-in watches.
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

// What the handles point to. The platform's headers (where the recording stand-in runs on
// Windows) define the handle types' own structures, so the records have names of their own and
// handles are converted to and from them.
struct WindowRecord;

struct DcRecord {
    WindowRecord* window;
};

struct WindowRecord {
    std::string className;
    std::string title;
    DWORD style;
    DWORD exStyle;
    int x, y, width, height; // the outer rectangle asked for, in pixels
    WNDPROC procedure;
    bool pixelFormatSet;
    // The window's own device context (class style CS_OWNDC).
    DcRecord ownDc;
    // The window's surface, made by the backend at SetPixelFormat; null until then.
    BackendWindow* backend;
};

struct ContextRecord {
    WindowRecord* window; // the window it was made on
    BackendContext* backend;
};

inline WindowRecord* recordOf(HWND window) {
    return reinterpret_cast<WindowRecord*>(window);
}
inline HWND handleOf(WindowRecord* window) {
    return reinterpret_cast<HWND>(window);
}
inline DcRecord* recordOf(HDC dc) {
    return reinterpret_cast<DcRecord*>(dc);
}
inline HDC handleOf(DcRecord* dc) {
    return reinterpret_cast<HDC>(dc);
}
inline ContextRecord* recordOf(HGLRC context) {
    return reinterpret_cast<ContextRecord*>(context);
}
inline HGLRC handleOf(ContextRecord* context) {
    return reinterpret_cast<HGLRC>(context);
}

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

// A public call as the core announces it to a backend that watches (the recording stand-in),
// before the call takes effect: its name, its name with its main arguments as one line, and
// the structure it was given, where it has one.
struct WindowCall {
    const char* name;
    std::string line;
    const WNDCLASSA* windowClass;        // RegisterClassA
    const WindowRecord* window;          // CreateWindowExA: the window as asked for
    const PIXELFORMATDESCRIPTOR* format; // ChoosePixelFormat, SetPixelFormat
    const DEVMODEA* mode;                // ChangeDisplaySettingsA with a mode
};

// What only a backend can do. Every entry is called on the show's thread.
struct WindowBackend {
    const char* name;
    // Before the first window: false when there is nothing to show a window on. Called at
    // every CreateWindowExA; a backend starts once.
    bool (*start)();
    // Makes window's surface for a supported request and sets window->backend; false when
    // none can be made.
    bool (*createSurface)(WindowRecord* window, const PIXELFORMATDESCRIPTOR& request);
    // During DestroyWindow, after WM_DESTROY and once the window is out of the live list:
    // releases window->backend, which is null where the window never had a surface.
    void (*destroySurface)(WindowRecord* window);
    // Shows or hides the surface; returns whether it was visible before.
    bool (*showSurface)(WindowRecord* window, bool shown);
    // Brings the surface to the front (SetForegroundWindow), and gives it the keyboard (SetFocus).
    void (*raise)(WindowRecord* window);
    void (*focus)(WindowRecord* window);
    // The state of a window with a surface.
    WindowState (*state)(WindowRecord* window);
    // At every look into the queue: turns waiting events into queued messages, until one is
    // queued or none is left.
    void (*pump)();
    // After a look that found the queue empty (the page gives the browser its turn there).
    void (*queueEmpty)();
    // Shows a box and waits for its answer; false when no box can be shown here. owner is a
    // live window or null.
    bool (*showBox)(WindowRecord* owner, const char* text, const char* caption, UINT type,
                    int* answer);
    // A mode request (CDS_TEST asks only whether it would be taken); a DISP_CHANGE_* code.
    LONG (*setMode)(const DEVMODEA& mode, DWORD flags);
    // Back to the desktop's own mode.
    void (*restoreMode)();
    // Shows or hides the mouse cursor over the layer's surfaces.
    void (*showCursor)(bool shown);
    // A context on window's surface, leaving the current one current; null when refused.
    BackendContext* (*makeContext)(WindowRecord* window);
    // Makes context current on window's surface; both null: no context current.
    bool (*makeCurrent)(WindowRecord* window, ContextRecord* context);
    // Shows what was drawn on window's surface and tells the presentation clock when it is
    // seen; current is the window's current context, or null where none of its is current.
    void (*swap)(WindowRecord* window, ContextRecord* current);
    // Releases a live context's own part; it is no longer current when this returns.
    void (*deleteContext)(ContextRecord* context);
    // The frame a window of this style has around its client area, added to rect by
    // AdjustWindowRectEx; null where the frame lies outside the surface (none is added).
    void (*frame)(DWORD style, RECT* rect) = nullptr;
    // Sees every public call before it takes effect; false refuses it (the call fails as the
    // platform's would, where it can fail). Null: every call goes ahead unseen.
    bool (*watch)(const WindowCall& call) = nullptr;
    // What DefWindowProcA returns: 0 as the platform's does for every message the show passes
    // on; the recording stand-in's own mark, so that its tests can tell a passed-on result.
    LRESULT defaultResult = 0;
};

// The backend of this program, chosen in one place per platform (platform/window/backend_*.cpp),
// or the recording stand-in (scripted/window_backend_scripted.cpp) in the tests that link it.
extern const WindowBackend* const windowBackend;

// The registries.

// The live window of a handle, or null.
WindowRecord* liveWindow(HWND window);
// Every live window, oldest first.
const std::vector<WindowRecord*>& liveWindowList();
// The most recently created live window, or null.
WindowRecord* newestWindow();
// Calls the window's procedure at once, as the platform does for sent messages; 0 for a window
// that is gone.
LRESULT sendToWindow(WindowRecord* window, UINT message, WPARAM wParam, LPARAM lParam);
// True when a class of that name is registered (names compare without regard to case).
bool classRegistered(const char* className);
// How many rendering contexts are live.
int liveContextCount();
// ShowCursor's display count; the cursor is shown while it is 0 or more.
int cursorDisplayCount();
bool cursorShown();
// Forgets every class, window, context and queued message, the quit request and the cursor
// count, as at the program's start; each surface and context goes to the backend to release.
// For a stand-in between tests.
void resetWindowCore();

// The message queue.

// Puts a message for a live window at the end of the queue; one for no window is dropped.
void queueMessage(WindowRecord* window, UINT message, WPARAM wParam, LPARAM lParam);
// Posts the quit request with exitCode, as PostQuitMessage does, unseen by the watch.
void postQuit(int exitCode);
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
