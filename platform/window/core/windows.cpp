// Window classes and windows: the class registry, window records with their own device
// contexts, destruction with its message, the registry of live rendering contexts, the module
// and stock-resource handles and the default window procedure.
#include <strings.h>

#include <algorithm>
#include <cstdint>

#include "platform/window/core/core.h"

// The queue keeps no message for a window that has gone (core/messages.cpp).
void dropQueuedMessages(HWND window);

namespace {

struct RegisteredClass {
    std::string name;
    WNDCLASSA windowClass;
    ATOM atom;
};

// Class atoms of registered classes start here, as the platform's do.
const ATOM firstAtom = 0xC000;
// The Alt bit of a key message's lParam.
const LPARAM altHeldBit = LPARAM(1) << 29;
// WM_SYSCOMMAND's low four bits are the platform's own.
const WPARAM commandMask = 0xFFF0;

std::vector<RegisteredClass> registeredClasses;
ATOM nextAtom = firstAtom;
std::vector<HWND> liveWindows;
std::vector<HGLRC> liveContexts;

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

void noteContextMade(HGLRC context) {
    liveContexts.push_back(context);
}

bool isLiveContext(HGLRC context) {
    return context != nullptr &&
           std::find(liveContexts.begin(), liveContexts.end(), context) != liveContexts.end();
}

void forgetContext(HGLRC context) {
    liveContexts.erase(std::remove(liveContexts.begin(), liveContexts.end(), context),
                       liveContexts.end());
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
    if (found == registeredClasses.end() || !backendStart()) {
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
    backendWindowGone(window);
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

namespace {

bool requestSupported(const PIXELFORMATDESCRIPTOR* request) {
    const DWORD required = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    return request != nullptr && request->nSize == sizeof(PIXELFORMATDESCRIPTOR) &&
           (request->dwFlags & required) == required && request->iPixelType == PFD_TYPE_RGBA;
}

} // namespace

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    if (dc == nullptr || !isLiveWindow(dc->window) || !requestSupported(request)) {
        return 0;
    }
    return onlyFormat;
}

bool pixelFormatSettable(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
    return dc != nullptr && isLiveWindow(dc->window) && !dc->window->pixelFormatSet &&
           format == onlyFormat && requestSupported(request);
}
