// Window classes and windows: the class registry, window records and their own device
// contexts, showing, focus, destruction and the default window procedure.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/win32/sdl/layer.h"

namespace {

struct RegisteredClass {
    std::string name;
    WNDCLASSA windowClass;
    ATOM atom;
};

// Class atoms of registered classes start here, as the platform's do.
const ATOM firstAtom = 0xC000;

std::vector<RegisteredClass> registeredClasses;
ATOM nextAtom = firstAtom;
std::vector<HWND> liveWindows;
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

HWND windowOfSdlId(Uint32 id) {
    for (HWND window : liveWindows) {
        if (window->sdlWindow != nullptr && SDL_GetWindowID(window->sdlWindow) == id) {
            return window;
        }
    }
    return nullptr;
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

LPARAM drawableSizeParam(HWND window) {
    int width = window->width;
    int height = window->height;
    if (window->sdlWindow != nullptr) {
        SDL_GL_GetDrawableSize(window->sdlWindow, &width, &height);
    }
    return MAKELPARAM(width, height);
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

BOOL WINAPI AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) {
    // The frame and title bar belong to the X window manager and lie outside the window that
    // SDL makes, so the outer rectangle of a window here is its client rectangle.
    return rect != nullptr ? TRUE : FALSE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND, HMENU, HINSTANCE, void*) {
    if (className == nullptr || width < 0 || height < 0) {
        return nullptr;
    }
    auto found = findClass(className);
    if (found == registeredClasses.end() || !startVideo()) {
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
    window->sdlWindow = nullptr;
    window->pixelFormatSet = false;
    window->ownDc.window = window;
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
    if (window->sdlWindow != nullptr) {
        SDL_DestroyWindow(window->sdlWindow);
        // Sends the destruction to the display now, as the platform's window is gone at once,
        // not when the next event poll flushes the connection (a modal box may come first).
        SDL_PumpEvents();
    }
    delete window;
    // The screen saver stays off while a show window exists.
    if (liveWindows.empty()) {
        SDL_EnableScreenSaver();
    }
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    // A window becomes visible once it has its pixel format, which is when SDL makes it.
    if (!isLiveWindow(window) || window->sdlWindow == nullptr) {
        return FALSE;
    }
    bool wasVisible = (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_SHOWN) != 0;
    if (showCommand == SW_HIDE) {
        SDL_HideWindow(window->sdlWindow);
        return wasVisible ? TRUE : FALSE;
    }
    SDL_ShowWindow(window->sdlWindow);
    // Showing activates the window and reports its client size, as the platform does.
    sendToWindow(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    sendToWindow(window, WM_SIZE, SIZE_RESTORED, drawableSizeParam(window));
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND window) {
    if (!isLiveWindow(window) || window->sdlWindow == nullptr) {
        return FALSE;
    }
    SDL_RaiseWindow(window->sdlWindow);
    return TRUE;
}

HWND WINAPI SetFocus(HWND window) {
    if (!isLiveWindow(window) || window->sdlWindow == nullptr) {
        return nullptr;
    }
    HWND previous = focusWindow;
    SDL_SetWindowInputFocus(window->sdlWindow);
    focusWindow = window;
    return previous;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            sendToWindow(window, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 asks the window to close.
        if (wParam == VK_F4 && (lParam & (1 << 29)) != 0) {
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
