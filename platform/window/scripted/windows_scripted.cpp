// The scripted stand-in's windows: module handle, stock icon and cursor, class registry,
// window creation, showing and destruction with the messages they send, and device contexts.
#include <strings.h>

#include "platform/window/scripted/layer_scripted.h"

using namespace scriptedLayer;

namespace {

// What the stock icon, cursor and module handles point to.
char moduleToken;
// Only the addresses matter: separate objects give the handles distinct non-null values, and
// nothing reads the contents.
char winLogoToken;
char arrowToken;

} // namespace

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
    // A null class name is logged and looked up as an empty string, since std::string cannot be
    // built from null.
    std::string name = windowClass->lpszClassName != nullptr ? windowClass->lpszClassName : "";
    if (logCall("RegisterClassA " + name, "RegisterClassA")) {
        return 0;
    }
    // Kept once the script lets the call through, so a duplicate name that fails just below still
    // replaces the last class.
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
    // A class stays registered while a live window uses it. Names are compared without regard to
    // case, and windows already destroyed do not block the removal.
    for (const auto& window : windows) {
        if (window->live && strcasecmp(window->info.className.c_str(), className) == 0) {
            return FALSE;
        }
    }
    classes.erase(found);
    return TRUE;
}

BOOL WINAPI AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
    logCall("AdjustWindowRectEx", "AdjustWindowRectEx");
    // A captioned 640x480 client at 0,0 becomes left -4, top -24, right 644, bottom 484, which is
    // 648x508. Without a caption the rectangle is unchanged.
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
    // Kept before the refusal check, so a failed creation can still be inspected. Both names
    // become std::string here and must not be null.
    lastWindow = {exStyle, style, x, y, width, height, className, windowName};
    if (logCall(std::string("CreateWindowExA ") + windowName, "CreateWindowExA")) {
        return nullptr;
    }
    auto found = findClass(className);
    if (found == classes.end()) {
        return nullptr;
    }
    // Each record is allocated on its own, so the window handle and the dc's pointer back to it
    // survive growth of the list.
    windows.push_back(std::make_unique<WindowRecord>());
    WindowRecord* window = windows.back().get();
    window->info = lastWindow;
    // The procedure is copied from the class now; later messages do not look the class up again.
    window->procedure = found->windowClass.lpfnWndProc;
    window->live = true;
    window->formatSet = false;
    window->dc.window = window;
    return handleOf(window);
}

BOOL WINAPI DestroyWindow(HWND window) {
    if (logCall("DestroyWindow", "DestroyWindow") || !isLive(window)) {
        return FALSE;
    }
    // WM_DESTROY goes out while the window is still live, so its procedure can still use the
    // handle, for example to release its dc. Clearing the flag first would make those calls fail.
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
    // This undoes AdjustWindowRectEx: a captioned 648x508 window reports a 640x480 client.
    int clientWidth = info.width;
    int clientHeight = info.height;
    if (hasCaption(info.style)) {
        clientWidth -= 2 * scriptedBorder;
        clientHeight -= 2 * scriptedBorder + scriptedCaption;
    }
    // The procedure hears of activation first, then of its size, both before ShowWindow returns.
    // The show command is only logged and does not change what is sent.
    send(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    send(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(clientWidth, clientHeight));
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

LRESULT WINAPI DefWindowProcA(HWND, UINT message, WPARAM, LPARAM) {
    logCall("DefWindowProcA " + hex(message), "DefWindowProcA");
    return scriptedDefaultResult;
}

HDC WINAPI GetDC(HWND window) {
    if (logCall("GetDC", "GetDC") || !isLive(window)) {
        return nullptr;
    }
    // The dc is part of the window's record, so repeated calls return the same handle.
    return handleOf(&recordOf(window)->dc);
}

int WINAPI ReleaseDC(HWND window, HDC dc) {
    if (logCall("ReleaseDC", "ReleaseDC")) {
        return 0;
    }
    // Nothing is freed; the result only tells whether dc belongs to this live window. The live
    // test comes first so that recordOf is not used on a dead handle.
    return isLive(window) && dc == handleOf(&recordOf(window)->dc) ? 1 : 0;
}
