// Window classes and windows: the class registry, window records with their own device
// contexts, showing, raising and focus, destruction with its message, the module and
// stock-resource handles and the default window procedure.
#include <strings.h>

#include <algorithm>
#include <cstdint>

#include "platform/window/core/core_internal.h"

namespace {

struct RegisteredClass {
    std::string name;
    WNDCLASSA windowClass;
    ATOM atom;
};

// The Alt bit of a key message's lParam.
const LPARAM altHeldBit = LPARAM(1) << 29;
// WM_SYSCOMMAND's low four bits are the platform's own.
const WPARAM commandMask = 0xFFF0;

std::vector<RegisteredClass> registeredClasses;
ATOM nextAtom = firstClassAtom;
std::vector<HWND> liveWindows;
// The window SetFocus gave the keyboard last, null when none or it is gone.
HWND focusWindow = nullptr;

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
    return std::any_of(liveWindows.begin(), liveWindows.end(), [&name](HWND w) {
        return strcasecmp(w->className.c_str(), name.c_str()) == 0;
    });
}

uintptr_t resourceId(LPCSTR name) {
    return reinterpret_cast<uintptr_t>(name);
}

} // namespace

bool isLiveWindow(HWND window) {
    return window != nullptr &&
           std::find(liveWindows.begin(), liveWindows.end(), window) != liveWindows.end();
}

bool hasSurface(HWND window) {
    return isLiveWindow(window) && window->backend != nullptr;
}

const std::vector<HWND>& liveWindowList() {
    return liveWindows;
}

HWND newestWindow() {
    return liveWindows.empty() ? nullptr : liveWindows.back();
}

LRESULT sendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!isLiveWindow(window) || window->procedure == nullptr) {
        return 0;
    }
    return window->procedure(window, message, wParam, lParam);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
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
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr) {
        return 0;
    }
    // A class that is still registered cannot be registered again.
    if (findClass(windowClass->lpszClassName) != registeredClasses.end()) {
        return 0;
    }
    RegisteredClass entry{windowClass->lpszClassName, *windowClass, nextAtom++};
    registeredClasses.push_back(entry);
    return entry.atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (className == nullptr) {
        return FALSE;
    }
    auto found = findClass(className);
    if (found == registeredClasses.end() || classHasWindow(found->name)) {
        return FALSE;
    }
    registeredClasses.erase(found);
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND, HMENU, HINSTANCE, void*) {
    if (className == nullptr || width < 0 || height < 0) {
        return nullptr;
    }
    auto found = findClass(className);
    if (found == registeredClasses.end() || !windowBackend->start()) {
        return nullptr;
    }
    HWND window = new HWND__();
    window->className = found->name;
    window->title = windowName != nullptr ? windowName : "";
    window->style = style;
    window->exStyle = exStyle;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    window->procedure = found->windowClass.lpfnWndProc;
    window->pixelFormatSet = false;
    window->ownDc.window = window;
    window->backend = nullptr;
    liveWindows.push_back(window);
    return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
    if (!isLiveWindow(window)) {
        return FALSE;
    }
    sendToWindow(window, WM_DESTROY, 0, 0);
    liveWindows.erase(std::find(liveWindows.begin(), liveWindows.end(), window));
    dropQueuedMessages(window);
    if (focusWindow == window) {
        focusWindow = nullptr;
    }
    windowBackend->destroySurface(window);
    delete window;
    return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & commandMask) == SC_CLOSE) {
            sendToWindow(window, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 asks the window to close.
        if (wParam == VK_F4 && (lParam & altHeldBit) != 0) {
            sendToWindow(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    default:
        return 0;
    }
}

HDC WINAPI GetDC(HWND window) {
    // Only windows have device contexts here; there is no screen context.
    return isLiveWindow(window) ? &window->ownDc : nullptr;
}

int WINAPI ReleaseDC(HWND window, HDC dc) {
    return isLiveWindow(window) && dc == &window->ownDc ? 1 : 0;
}

BOOL WINAPI AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) {
    // The frame and title bar of a window here lie outside its surface (the X window manager's,
    // or none in the page), so its outer rectangle is its client rectangle.
    return rect != nullptr ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    // A window can be seen once it has its surface, which its pixel format makes.
    if (!hasSurface(window)) {
        return FALSE;
    }
    const bool shown = showCommand != SW_HIDE;
    const bool wasVisible = windowBackend->showSurface(window, shown);
    if (shown) {
        // Showing activates the window and reports its client size, as the platform does; a
        // surface out of sight (a hidden page) is shown minimized.
        const WindowState state = windowBackend->state(window);
        sendToWindow(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, state.minimized ? 1 : 0), 0);
        sendToWindow(window, WM_SIZE, state.minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
                     state.minimized ? MAKELPARAM(0, 0) : state.drawableSize);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND window) {
    if (!hasSurface(window)) {
        return FALSE;
    }
    windowBackend->raise(window);
    return TRUE;
}

HWND WINAPI SetFocus(HWND window) {
    if (!hasSurface(window)) {
        return nullptr;
    }
    HWND previous = focusWindow;
    windowBackend->focus(window);
    focusWindow = window;
    return previous;
}
