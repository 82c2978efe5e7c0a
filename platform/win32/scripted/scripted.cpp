// The scripted stand-in: class registry, windows, device and rendering contexts, display mode
// and cursor count kept as the platform keeps them, with every call logged and any refusable.
#include "platform/win32/scripted/scripted.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <set>

namespace {

// What the handles point to. The platform's headers define the handle types' own structures,
// so the records have names of their own and handles are converted to and from them.
struct WindowRecord;

// A device context lives inside its window's record, so its address is fixed for the record's
// lifetime and the pointer back leads from an HDC to the window's state.
struct DcRecord {
    WindowRecord* window;
};

// Destroying a window only clears live. The record stays in the list until scriptedReset, so an
// old handle still points to a real record and is recognised as dead.
struct WindowRecord {
    ScriptedWindow info;
    WNDPROC procedure;
    bool live;
    bool formatSet;
    DcRecord dc;
};

struct ContextRecord {
    bool live;
};

WindowRecord* recordOf(HWND window) {
    return reinterpret_cast<WindowRecord*>(window);
}
HWND handleOf(WindowRecord* window) {
    return reinterpret_cast<HWND>(window);
}
DcRecord* recordOf(HDC dc) {
    return reinterpret_cast<DcRecord*>(dc);
}
HDC handleOf(DcRecord* dc) {
    return reinterpret_cast<HDC>(dc);
}
ContextRecord* recordOf(HGLRC context) {
    return reinterpret_cast<ContextRecord*>(context);
}
HGLRC handleOf(ContextRecord* context) {
    return reinterpret_cast<HGLRC>(context);
}

// One step of the script read by PeekMessageA. When idle is set the message fields are ignored and
// the poll reports that nothing is waiting.
struct ScriptedInput {
    bool idle;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The name is copied because lpszClassName in the structure is only the caller's pointer; lookups
// use the copy.
struct RegisteredClass {
    std::string name;
    WNDCLASSA windowClass;
};

const ATOM firstAtom = 0xC000;
// Nonzero, since zero is how ChoosePixelFormat reports failure. SetPixelFormat accepts no other
// number.
const int onlyFormat = 1;

std::vector<std::string> callLog;
std::vector<ScriptedBox> boxes;
std::set<std::string> refused;
std::deque<int> answers;
std::deque<ScriptedInput> inputs;
std::vector<RegisteredClass> classes;
// Handles are the addresses of these records, so each is allocated on its own: growing the vector
// must not move them. The order is creation order, which newestLiveWindow relies on.
std::vector<std::unique_ptr<WindowRecord>> windows;
std::vector<std::unique_ptr<ContextRecord>> contexts;
bool displayChanged = false;
int cursorCount = 0;
bool quitPosted = false;
int quitCode = 0;
// Counts polls that found the input queue empty. Any queued entry, an idle one included, sets it
// back to zero.
int emptyPolls = 0;
ATOM nextAtom = firstAtom;
WNDCLASSA lastClass;
ScriptedWindow lastWindow;
PIXELFORMATDESCRIPTOR lastPixelFormat;
DEVMODEA lastMode;

// Only the addresses of these three are used, as distinct non-null handles; their contents are
// never read.
char moduleToken;
char winLogoToken;
char arrowToken;

// Logs the call and tells whether it is refused.
bool logCall(const std::string& entry, const std::string& call) {
    // Refusal is looked up by the bare function name, while the entry may carry arguments. With
    // "CreateWindowExA" refused, a window titled Show is logged as "CreateWindowExA Show refused".
    bool refuse = refused.count(call) != 0;
    callLog.push_back(refuse ? entry + " refused" : entry);
    return refuse;
}

// Ignores case, as the platform does for class names, so "Main" and "MAIN" are the same class.
std::vector<RegisteredClass>::iterator findClass(const char* name) {
    return std::find_if(classes.begin(), classes.end(), [name](const RegisteredClass& c) {
        return strcasecmp(c.name.c_str(), name) == 0;
    });
}

// Compares addresses without following the handle, so a null or unknown handle is simply not
// found. Calls that take an HWND check this before they read its record.
bool isLive(HWND window) {
    return std::any_of(windows.begin(), windows.end(),
                       [window](const std::unique_ptr<WindowRecord>& w) {
                           return handleOf(w.get()) == window && w->live;
                       });
}

bool isLive(HGLRC context) {
    return std::any_of(contexts.begin(), contexts.end(),
                       [context](const std::unique_ptr<ContextRecord>& c) {
                           return handleOf(c.get()) == context && c->live;
                       });
}

int countLiveWindows() {
    return static_cast<int>(
        std::count_if(windows.begin(), windows.end(),
                      [](const std::unique_ptr<WindowRecord>& w) { return w->live; }));
}

int countLiveContexts() {
    return static_cast<int>(
        std::count_if(contexts.begin(), contexts.end(),
                      [](const std::unique_ptr<ContextRecord>& c) { return c->live; }));
}

HWND newestLiveWindow() {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->live) {
            return handleOf(it->get());
        }
    }
    return nullptr;
}

// Calls the window procedure directly, before returning to the caller. A window that is dead or
// has no procedure gets nothing and the result is 0.
LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!isLive(window) || recordOf(window)->procedure == nullptr) {
        return 0;
    }
    return recordOf(window)->procedure(window, message, wParam, lParam);
}

// WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask must match; a window
// with a border alone has no caption.
bool hasCaption(DWORD style) {
    return (style & WS_CAPTION) == WS_CAPTION;
}

// Pads to at least four digits, so WM_CLOSE appears in the log as 0x0010.
std::string hex(unsigned long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%04lx", value);
    return text;
}

} // namespace

// Frees the window and context records, so no handle obtained earlier may be used afterwards.
// Atoms start again from firstAtom.
void scriptedReset() {
    callLog.clear();
    boxes.clear();
    refused.clear();
    answers.clear();
    inputs.clear();
    classes.clear();
    windows.clear();
    contexts.clear();
    displayChanged = false;
    cursorCount = 0;
    quitPosted = false;
    quitCode = 0;
    emptyPolls = 0;
    nextAtom = firstAtom;
    lastClass = WNDCLASSA{};
    lastWindow = ScriptedWindow{};
    lastPixelFormat = PIXELFORMATDESCRIPTOR{};
    lastMode = DEVMODEA{};
}

// Takes the bare function name, and the refusal lasts until scriptedAllow or scriptedReset.
// Functions that ignore logCall's result, such as ShowCursor, get the mark in the log but still do
// their work.
void scriptedRefuse(const std::string& call) {
    refused.insert(call);
}

void scriptedAllow(const std::string& call) {
    refused.erase(call);
}

// Answers are used up in order, one for each MessageBoxA call; once they run out the box falls
// back to its default button.
void scriptedAnswer(int answer) {
    answers.push_back(answer);
}

void scriptedQueueInput(UINT message, WPARAM wParam, LPARAM lParam) {
    inputs.push_back({false, message, wParam, lParam});
}

void scriptedQueueIdle() {
    inputs.push_back({true, 0, 0, 0});
}

void scriptedRecord(const std::string& entry) {
    callLog.push_back(entry);
}

// Refers to the log itself, not a copy, so later calls add to what the caller sees and
// scriptedReset empties it.
const std::vector<std::string>& scriptedLog() {
    return callLog;
}

const std::vector<ScriptedBox>& scriptedBoxes() {
    return boxes;
}

bool scriptedDisplayChanged() {
    return displayChanged;
}

int scriptedCursorCount() {
    return cursorCount;
}

int scriptedLiveWindows() {
    return countLiveWindows();
}

int scriptedLiveContexts() {
    return countLiveContexts();
}

bool scriptedClassRegistered(const char* className) {
    return findClass(className) != classes.end();
}

const WNDCLASSA& scriptedLastClass() {
    return lastClass;
}

const ScriptedWindow& scriptedLastWindow() {
    return lastWindow;
}

const PIXELFORMATDESCRIPTOR& scriptedLastPixelFormat() {
    return lastPixelFormat;
}

const DEVMODEA& scriptedLastMode() {
    return lastMode;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    logCall("GetModuleHandleA", "GetModuleHandleA");
    return moduleName == nullptr ? reinterpret_cast<HMODULE>(&moduleToken) : nullptr;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName) {
    bool stock = instance == nullptr && iconName == IDI_WINLOGO;
    return stock ? reinterpret_cast<HICON>(&winLogoToken) : nullptr;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    bool stock = instance == nullptr && cursorName == IDC_ARROW;
    return stock ? reinterpret_cast<HCURSOR>(&arrowToken) : nullptr;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    std::string name = windowClass->lpszClassName != nullptr ? windowClass->lpszClassName : "";
    if (logCall("RegisterClassA " + name, "RegisterClassA")) {
        return 0;
    }
    // Kept before the duplicate check, so a second registration of the same name shows here
    // although it returns 0. A refused call leaves the previous value.
    lastClass = *windowClass;
    if (findClass(name.c_str()) != classes.end()) {
        return 0;
    }
    classes.push_back({name, *windowClass});
    return nextAtom++;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (logCall(std::string("UnregisterClassA ") + className, "UnregisterClassA")) {
        return FALSE;
    }
    auto found = findClass(className);
    if (found == classes.end()) {
        return FALSE;
    }
    // A class with a live window cannot be removed, so its windows have to be destroyed first.
    for (const auto& window : windows) {
        if (window->live && strcasecmp(window->info.className.c_str(), className) == 0) {
            return FALSE;
        }
    }
    classes.erase(found);
    return TRUE;
}

// Turns a client rectangle into a window rectangle. ShowWindow subtracts the same frame, so a
// captioned window made from a 640x480 client area reports 640x480 in WM_SIZE.
BOOL WINAPI AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
    logCall("AdjustWindowRectEx", "AdjustWindowRectEx");
    if (hasCaption(style)) {
        rect->left -= scriptedBorder;
        rect->right += scriptedBorder;
        rect->top -= scriptedBorder + scriptedCaption;
        rect->bottom += scriptedBorder;
    }
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND, HMENU, HINSTANCE, void*) {
    // Recorded ahead of the refusal and the class lookup, so a failed attempt can be inspected
    // too. Both strings must be non-null because they are copied as text.
    lastWindow = {exStyle, style, x, y, width, height, className, windowName};
    if (logCall(std::string("CreateWindowExA ") + windowName, "CreateWindowExA")) {
        return nullptr;
    }
    auto found = findClass(className);
    if (found == classes.end()) {
        return nullptr;
    }
    windows.push_back(std::make_unique<WindowRecord>());
    WindowRecord* window = windows.back().get();
    window->info = lastWindow;
    window->procedure = found->windowClass.lpfnWndProc;
    window->live = true;
    window->formatSet = false;
    window->dc.window = window;
    // No message is sent during creation; the procedure first hears from the window in ShowWindow.
    return handleOf(window);
}

BOOL WINAPI DestroyWindow(HWND window) {
    if (logCall("DestroyWindow", "DestroyWindow") || !isLive(window)) {
        return FALSE;
    }
    // Must come before live is cleared, because send drops messages to dead windows. The procedure
    // can therefore still use the handle while it handles WM_DESTROY.
    send(window, WM_DESTROY, 0, 0);
    recordOf(window)->live = false;
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    logCall("ShowWindow " + std::to_string(showCommand), "ShowWindow");
    if (!isLive(window)) {
        return FALSE;
    }
    // The client area: the window's size less the nominal frame.
    const ScriptedWindow& info = recordOf(window)->info;
    int clientWidth = info.width;
    int clientHeight = info.height;
    if (hasCaption(info.style)) {
        clientWidth -= 2 * scriptedBorder;
        clientHeight -= 2 * scriptedBorder + scriptedCaption;
    }
    // Both messages reach the procedure before ShowWindow returns, activation first and then the
    // size, whatever the show command.
    send(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    send(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(clientWidth, clientHeight));
    // FALSE is the platform's answer for a window that was hidden before.
    return FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND window) {
    logCall("SetForegroundWindow", "SetForegroundWindow");
    return isLive(window) ? TRUE : FALSE;
}

HWND WINAPI SetFocus(HWND window) {
    logCall("SetFocus", "SetFocus");
    return isLive(window) ? window : nullptr;
}

// The logged message number shows which messages the program's procedure passed on. Nothing else
// happens here: a WM_CLOSE that arrives does not destroy the window.
LRESULT WINAPI DefWindowProcA(HWND, UINT message, WPARAM, LPARAM) {
    logCall("DefWindowProcA " + hex(message), "DefWindowProcA");
    return scriptedDefaultResult;
}

BOOL WINAPI PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT removeMsg) {
    *msg = MSG{};
    // A posted quit is delivered ahead of any input still queued. Without PM_REMOVE the flag stays
    // set, and the next poll sees WM_QUIT again.
    if (quitPosted) {
        quitPosted = (removeMsg & PM_REMOVE) == 0;
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(quitCode);
        return TRUE;
    }
    if (inputs.empty()) {
        // Ends a message loop that would otherwise spin forever on an exhausted script. With a
        // limit of 3, two empty polls return FALSE and the third returns WM_QUIT with the guard
        // code.
        if (++emptyPolls < scriptedIdleLimit) {
            return FALSE;
        }
        logCall("PeekMessageA guard", "PeekMessageA");
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(scriptedGuardQuitCode);
        return TRUE;
    }
    emptyPolls = 0;
    // Copied because pop_front destroys the entry before its fields are read.
    ScriptedInput input = inputs.front();
    if (removeMsg & PM_REMOVE) {
        inputs.pop_front();
    }
    if (input.idle) {
        return FALSE;
    }
    // Queued input names no window, so the target is chosen at the moment of the poll. With no
    // live window it is null, and DispatchMessageA then returns 0.
    msg->hwnd = newestLiveWindow();
    msg->message = input.message;
    msg->wParam = input.wParam;
    msg->lParam = input.lParam;
    return TRUE;
}

// Reports whether the message is a key message, but queues no WM_CHAR; character input has to be
// scripted separately.
BOOL WINAPI TranslateMessage(const MSG* msg) {
    UINT m = msg->message;
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    return send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Only sets the flag that PeekMessageA turns into WM_QUIT. A second call before delivery replaces
// the exit code.
void WINAPI PostQuitMessage(int exitCode) {
    logCall("PostQuitMessage " + std::to_string(exitCode), "PostQuitMessage");
    quitPosted = true;
    quitCode = exitCode;
}

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    logCall(std::string("MessageBoxA ") + caption + ": " + text, "MessageBoxA");
    // Captures the display, cursor, window and context state as the box appears, which shows what
    // had already been undone by then.
    boxes.push_back({text, caption, type, displayChanged, cursorCount, countLiveWindows(),
                     countLiveContexts()});
    if (!answers.empty()) {
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // The mask drops icon and other flags, so MB_YESNO combined with an icon still gives IDYES.
    return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

// A null mode goes back to the desktop's own settings. If that is refused, displayChanged keeps
// its value.
LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
    if (mode == nullptr) {
        if (logCall("ChangeDisplaySettingsA NULL", "ChangeDisplaySettingsA")) {
            return DISP_CHANGE_FAILED;
        }
        displayChanged = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    // Stored before the refusal is checked, so a rejected mode can be inspected as well.
    lastMode = *mode;
    // A 640x480 mode at 16 bits with flags 4 gives "ChangeDisplaySettingsA 640x480x16 0x0004".
    std::string entry = "ChangeDisplaySettingsA " + std::to_string(mode->dmPelsWidth) + "x" +
                        std::to_string(mode->dmPelsHeight) + "x" +
                        std::to_string(mode->dmBitsPerPel) + " " + hex(flags);
    if (logCall(entry, "ChangeDisplaySettingsA")) {
        return DISP_CHANGE_BADMODE;
    }
    displayChanged = true;
    return DISP_CHANGE_SUCCESSFUL;
}

int WINAPI ShowCursor(BOOL show) {
    logCall(std::string("ShowCursor ") + (show ? "1" : "0"), "ShowCursor");
    // A running count, as on the platform: from 0, one hide gives -1 and two give -2, which then
    // takes two shows to undo.
    cursorCount += show ? 1 : -1;
    return cursorCount;
}

// Returns the same handle for a window each time, and ReleaseDC does not invalidate it.
HDC WINAPI GetDC(HWND window) {
    if (logCall("GetDC", "GetDC") || !isLive(window)) {
        return nullptr;
    }
    return handleOf(&recordOf(window)->dc);
}

int WINAPI ReleaseDC(HWND window, HDC dc) {
    if (logCall("ReleaseDC", "ReleaseDC")) {
        return 0;
    }
    return isLive(window) && dc == handleOf(&recordOf(window)->dc) ? 1 : 0;
}

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    // Shared with SetPixelFormat, so the later of the two calls decides what
    // scriptedLastPixelFormat returns.
    lastPixelFormat = *request;
    if (logCall("ChoosePixelFormat", "ChoosePixelFormat") || dc == nullptr) {
        return 0;
    }
    return onlyFormat;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
    lastPixelFormat = *request;
    // The null test must stand before the reads through dc. A window accepts a format once; a
    // second attempt fails even with the same number.
    if (logCall("SetPixelFormat " + std::to_string(format), "SetPixelFormat") || dc == nullptr ||
        !isLive(handleOf(recordOf(dc)->window)) || recordOf(dc)->window->formatSet ||
        format != onlyFormat) {
        return FALSE;
    }
    recordOf(dc)->window->formatSet = true;
    return TRUE;
}

BOOL WINAPI SwapBuffers(HDC dc) {
    logCall("SwapBuffers", "SwapBuffers");
    return dc != nullptr && isLive(handleOf(recordOf(dc)->window)) ? TRUE : FALSE;
}

HGLRC WINAPI wglCreateContext(HDC dc) {
    // The window's pixel format must already be set, so the working order is GetDC,
    // ChoosePixelFormat, SetPixelFormat, then this call.
    if (logCall("wglCreateContext", "wglCreateContext") || dc == nullptr ||
        !isLive(handleOf(recordOf(dc)->window)) || !recordOf(dc)->window->formatSet) {
        return nullptr;
    }
    contexts.push_back(std::make_unique<ContextRecord>());
    contexts.back()->live = true;
    return handleOf(contexts.back().get());
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context) {
    if (logCall(context == nullptr ? "wglMakeCurrent NULL" : "wglMakeCurrent RC",
                "wglMakeCurrent")) {
        return FALSE;
    }
    // A null context releases the current one and succeeds with any dc. Which context is current
    // is not remembered.
    return context == nullptr || (dc != nullptr && isLive(context)) ? TRUE : FALSE;
}

BOOL WINAPI wglDeleteContext(HGLRC context) {
    if (logCall("wglDeleteContext", "wglDeleteContext") || !isLive(context)) {
        return FALSE;
    }
    // The record is kept as dead, so deleting the same context twice returns FALSE the second
    // time.
    recordOf(context)->live = false;
    return TRUE;
}
