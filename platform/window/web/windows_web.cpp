// The page backend's windows: each window's canvas inside the page's screen element, its size,
// showing (the page's title is the shown window's), focus and its end.
#include <emscripten/emscripten.h>

#include "platform/window/web/layer.h"

namespace {

// clang-format off
EM_JS(int, pageHasViewer, (), { return lfPage.hasViewer() ? 1 : 0; });
EM_JS(int, pageIsHidden, (), { return lfPage.hidden() ? 1 : 0; });
EM_JS(void, pageRemoveCanvas, (const char* id), { lfPage.removeCanvas(UTF8ToString(id)); });
EM_JS(void, pageShowCanvas, (const char* id, int shown, const char* title), {
    lfPage.showCanvas(UTF8ToString(id), shown != 0, UTF8ToString(title));
});
EM_JS(void, pageFocusCanvas, (const char* id), { lfPage.focusCanvas(UTF8ToString(id)); });
// clang-format on

HWND focusWindow = nullptr;

} // namespace

bool pageHidden() {
    return pageIsHidden() != 0;
}

bool backendStart() {
    return pageHasViewer() != 0;
}

LPARAM backendClientSize(HWND window) {
    // The canvas keeps the window's size; a fullscreen screen scales its picture.
    return MAKELPARAM(window->width, window->height);
}

void backendWindowGone(HWND window) {
    if (focusWindow == window) {
        focusWindow = nullptr;
    }
    if (window->backend != nullptr) {
        pageRemoveCanvas(window->backend->canvasId.c_str());
        delete window->backend;
        window->backend = nullptr;
    }
}

BOOL WINAPI AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) {
    // A window in the page has no frame: its outer rectangle is its client rectangle.
    return rect != nullptr ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    // A window has its canvas once it has its pixel format.
    if (!isLiveWindow(window) || window->backend == nullptr) {
        return FALSE;
    }
    bool shown = showCommand != SW_HIDE;
    bool wasVisible = window->backend->shown;
    window->backend->shown = shown;
    pageShowCanvas(window->backend->canvasId.c_str(), shown ? 1 : 0, window->title.c_str());
    if (shown) {
        // Showing activates the window and reports its client size, as the platform does; on
        // a hidden page the window is shown minimized.
        bool minimized = pageHidden();
        sendToWindow(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, minimized ? 1 : 0), 0);
        sendToWindow(window, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
                     minimized ? MAKELPARAM(0, 0) : backendClientSize(window));
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND window) {
    // The page is the only foreground there is.
    return isLiveWindow(window) && window->backend != nullptr ? TRUE : FALSE;
}

HWND WINAPI SetFocus(HWND window) {
    if (!isLiveWindow(window) || window->backend == nullptr) {
        return nullptr;
    }
    HWND previous = focusWindow;
    pageFocusCanvas(window->backend->canvasId.c_str());
    focusWindow = window;
    return previous;
}
