// Window classes and windows: the class registry, window records with their own device
// contexts, showing, raising and focus, the module and stock-resource handles.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/window/core/core_internal.h"

namespace {

// The name is an own copy, and lookups use it: windowClass is copied member by member, so its
// lpszClassName still points at the caller's text.
struct RegisteredClass {
    std::string name;
    WNDCLASSA windowClass;
    ATOM atom;
};

std::vector<RegisteredClass> registeredClasses;
// Counts up with each successful registration; unregistering a class does not give its atom back,
// and only resetWindows starts the count again.
ATOM nextAtom = firstClassAtom;
// Owns the records, oldest first. A handle counts as valid only while its record is listed here,
// so a record has to leave the list when it is deleted.
std::vector<WindowRecord*> liveWindows;
// The window SetFocus gave the keyboard last, null when none or it is gone.
WindowRecord* focusWindow = nullptr;

// Stand-in objects whose addresses are the module and stock-resource handles.
char moduleToken;
char winLogoToken;
char arrowToken;

// Class names compare without regard to case.
std::vector<RegisteredClass>::iterator findClass(const char* name) {
    return std::find_if(
        registeredClasses.begin(), registeredClasses.end(),
        [name](const RegisteredClass& c) { return strcasecmp(c.name.c_str(), name) == 0; });
}

bool classHasWindow(const std::string& name) {
    return std::any_of(liveWindows.begin(), liveWindows.end(), [&name](WindowRecord* w) {
        return strcasecmp(w->className.c_str(), name.c_str()) == 0;
    });
}

uintptr_t resourceId(LPCSTR name) {
    // Stock resource names are small integers carried in a pointer, so they are compared as
    // numbers and must not be read as text.
    return reinterpret_cast<uintptr_t>(name);
}

// The live window of a handle that has its surface, or null.
WindowRecord* windowWithSurface(HWND handle) {
    WindowRecord* window = liveWindow(handle);
    return window != nullptr && window->backend != nullptr ? window : nullptr;
}

} // namespace

std::string hexWord(unsigned long value) {
    char text[32];
    // Four is a minimum width, not a limit: 5 gives 0x0005 and 0x12345 stays whole. A 64-bit value
    // needs 19 characters with its terminator, which the buffer holds.
    std::snprintf(text, sizeof text, "0x%04lx", value);
    return text;
}

// The record is only compared with the listed ones and not read, so a handle kept after its window
// was destroyed gives null.
WindowRecord* liveWindow(HWND handle) {
    WindowRecord* window = recordOf(handle);
    return window != nullptr &&
                   std::find(liveWindows.begin(), liveWindows.end(), window) != liveWindows.end()
               ? window
               : nullptr;
}

const std::vector<WindowRecord*>& liveWindowList() {
    return liveWindows;
}

WindowRecord* newestWindow() {
    return liveWindows.empty() ? nullptr : liveWindows.back();
}

LRESULT sendToWindow(WindowRecord* window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The list is searched before the procedure is read, since an earlier message may have ended
    // the window. If a procedure destroys its window on ShowWindow's WM_ACTIVATE, the WM_SIZE that
    // follows is dropped with 0.
    if (window == nullptr || liveWindow(handleOf(window)) == nullptr ||
        window->procedure == nullptr) {
        return 0;
    }
    return window->procedure(handleOf(window), message, wParam, lParam);
}

bool classRegistered(const char* className) {
    return className != nullptr && findClass(className) != registeredClasses.end();
}

// Surfaces are released directly and no WM_DESTROY is sent, so no window procedure runs during a
// reset. resetWindowCore releases the contexts before this, as they still refer to these windows.
void resetWindows() {
    for (WindowRecord* window : liveWindows) {
        windowBackend->destroySurface(window);
        delete window;
    }
    liveWindows.clear();
    registeredClasses.clear();
    nextAtom = firstClassAtom;
    focusWindow = nullptr;
}

void forgetWindow(WindowRecord* window) {
    // The window must be in the list, because erasing the end iterator is undefined. The record
    // itself is not freed here: DestroyWindow still needs it for the surface and deletes it
    // afterwards.
    liveWindows.erase(std::find(liveWindows.begin(), liveWindows.end(), window));
    if (focusWindow == window) {
        focusWindow = nullptr;
    }
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    if (!callAllowed([] { return plainCall("GetModuleHandleA", "GetModuleHandleA"); })) {
        return nullptr;
    }
    // Only the program's own module exists.
    return moduleName == nullptr ? reinterpret_cast<HMODULE>(&moduleToken) : nullptr;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName) {
    if (instance == nullptr && resourceId(iconName) == resourceId(IDI_WINLOGO)) {
        return reinterpret_cast<HICON>(&winLogoToken);
    }
    return nullptr;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    if (instance == nullptr && resourceId(cursorName) == resourceId(IDC_ARROW)) {
        return reinterpret_cast<HCURSOR>(&arrowToken);
    }
    return nullptr;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    // The watch's line is made before the arguments are checked, so a null class or name needs an
    // empty text to stand for it.
    const char* name = windowClass != nullptr && windowClass->lpszClassName != nullptr
                           ? windowClass->lpszClassName
                           : "";
    if (!callAllowed([&] {
            WindowCall call = plainCall("RegisterClassA", std::string("RegisterClassA ") + name);
            call.windowClass = windowClass;
            return call;
        })) {
        return 0;
    }
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr) {
        return 0;
    }
    // A class that is still registered cannot be registered again.
    if (findClass(windowClass->lpszClassName) != registeredClasses.end()) {
        return 0;
    }
    // The atom is taken after every check, so a refused registration uses none up.
    RegisteredClass entry{windowClass->lpszClassName, *windowClass, nextAtom++};
    registeredClasses.push_back(entry);
    return entry.atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (!callAllowed([&] {
            return plainCall("UnregisterClassA", std::string("UnregisterClassA ") +
                                                     (className != nullptr ? className : ""));
        }) ||
        className == nullptr) {
        return FALSE;
    }
    auto found = findClass(className);
    // A class stays registered while a live window bears its name, so its windows have to be
    // destroyed first.
    if (found == registeredClasses.end() || classHasWindow(found->name)) {
        return FALSE;
    }
    registeredClasses.erase(found);
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND, HMENU, HINSTANCE, void*) {
    // The request is gathered in a local record so that the watch can look at it before anything
    // is allocated; the real record starts as a copy of it.
    WindowRecord asked = {};
    asked.className = className != nullptr ? className : "";
    asked.title = windowName != nullptr ? windowName : "";
    asked.style = style;
    asked.exStyle = exStyle;
    asked.x = x;
    asked.y = y;
    asked.width = width;
    asked.height = height;
    if (!callAllowed([&] {
            WindowCall call = plainCall("CreateWindowExA", "CreateWindowExA " + asked.title);
            call.window = &asked;
            return call;
        })) {
        return nullptr;
    }
    if (className == nullptr || width < 0 || height < 0) {
        return nullptr;
    }
    auto found = findClass(className);
    // The backend is started only once the class is known, so a wrong class name does not reach
    // it.
    if (found == registeredClasses.end() || !windowBackend->start()) {
        return nullptr;
    }
    WindowRecord* window = new WindowRecord(asked);
    // The record takes the spelling the class was registered with, whatever case the caller used.
    window->className = found->name;
    window->procedure = found->windowClass.lpfnWndProc;
    window->pixelFormatSet = false;
    // Set after the copy, so that the device context points at the lasting record; windowOfDc
    // follows this pointer to get from a device context to its window.
    window->ownDc.window = window;
    window->backend = nullptr;
    liveWindows.push_back(window);
    return handleOf(window);
}

HDC WINAPI GetDC(HWND handle) {
    if (!callAllowed([] { return plainCall("GetDC", "GetDC"); })) {
        return nullptr;
    }
    // Only windows have device contexts here; there is no screen context.
    WindowRecord* window = liveWindow(handle);
    // The device context is part of the record: repeated calls give the same handle, and it ends
    // with the window.
    return window != nullptr ? handleOf(&window->ownDc) : nullptr;
}

int WINAPI ReleaseDC(HWND handle, HDC dc) {
    if (!callAllowed([] { return plainCall("ReleaseDC", "ReleaseDC"); })) {
        return 0;
    }
    WindowRecord* window = liveWindow(handle);
    // Nothing is freed; the answer only tells whether dc is this window's own.
    return window != nullptr && dc == handleOf(&window->ownDc) ? 1 : 0;
}

BOOL WINAPI AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
    if (!callAllowed([] { return plainCall("AdjustWindowRectEx", "AdjustWindowRectEx"); }) ||
        rect == nullptr) {
        return FALSE;
    }
    // Where the frame and title bar lie outside the surface (the X window manager's, or none
    // in the page) the outer rectangle is the client rectangle.
    if (windowBackend->frame != nullptr) {
        windowBackend->frame(style, rect);
    }
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND handle, int showCommand) {
    if (!callAllowed(
            [&] { return plainCall("ShowWindow", "ShowWindow " + std::to_string(showCommand)); })) {
        return FALSE;
    }
    // A window can be seen once it has its surface, which its pixel format makes.
    WindowRecord* window = windowWithSurface(handle);
    if (window == nullptr) {
        return FALSE;
    }
    // Every command but SW_HIDE takes the same path, so a request such as SW_MINIMIZE shows the
    // window too.
    const bool shown = showCommand != SW_HIDE;
    const bool wasVisible = windowBackend->showSurface(window, shown);
    if (shown) {
        // Showing activates the window and reports its client size, as the platform does; a
        // surface out of sight (a hidden page) is shown minimized.
        const WindowState state = windowBackend->state(window);
        // Activation goes before the size, the order changeMessages uses for a restored window. A
        // minimized state gives WM_SIZE with 0 by 0, any other the drawable size.
        sendToWindow(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, state.minimized ? 1 : 0), 0);
        sendToWindow(window, WM_SIZE, state.minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
                     state.minimized ? MAKELPARAM(0, 0) : state.drawableSize);
    }
    // This is the visibility before the call, not success: a first showing that worked returns
    // FALSE, as a refused call does.
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND handle) {
    if (!callAllowed([] { return plainCall("SetForegroundWindow", "SetForegroundWindow"); })) {
        return FALSE;
    }
    WindowRecord* window = windowWithSurface(handle);
    if (window == nullptr) {
        return FALSE;
    }
    // Raising leaves focusWindow as it is; only SetFocus moves it to another window.
    windowBackend->raise(window);
    return TRUE;
}

HWND WINAPI SetFocus(HWND handle) {
    if (!callAllowed([] { return plainCall("SetFocus", "SetFocus"); })) {
        return nullptr;
    }
    WindowRecord* window = windowWithSurface(handle);
    if (window == nullptr) {
        return nullptr;
    }
    // Read before the assignment, because the caller is given the window that had the focus until
    // now. forgetWindow clears focusWindow, so this is never a destroyed window.
    WindowRecord* previous = focusWindow;
    windowBackend->focus(window);
    focusWindow = window;
    return handleOf(previous);
}
