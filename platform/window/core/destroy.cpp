// A window's end and the default window procedure: destruction with its message, its queued
// messages dropped and its surface released; the close requests the default procedure turns
// into destruction.
#include "platform/window/core/core_internal.h"

namespace {

// The Alt bit of a key message's lParam.
const LPARAM altHeldBit = LPARAM(1) << 29;
// WM_SYSCOMMAND's low four bits are the platform's own.
const WPARAM commandMask = 0xFFF0;

} // namespace

BOOL WINAPI DestroyWindow(HWND handle) {
    if (!callAllowed([] { return plainCall("DestroyWindow", "DestroyWindow"); })) {
        return FALSE;
    }
    WindowRecord* window = liveWindow(handle);
    if (window == nullptr) {
        return FALSE;
    }
    sendToWindow(window, WM_DESTROY, 0, 0);
    forgetWindow(window);
    dropQueuedMessages(handle);
    windowBackend->destroySurface(window);
    delete window;
    return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    callAllowed([&] { return plainCall("DefWindowProcA", "DefWindowProcA " + hexWord(message)); });
    WindowRecord* window = liveWindow(handle);
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(handle);
        break;
    case WM_SYSCOMMAND:
        if ((wParam & commandMask) == SC_CLOSE) {
            sendToWindow(window, WM_CLOSE, 0, 0);
        }
        break;
    case WM_SYSKEYDOWN:
        // Alt+F4 asks the window to close.
        if (wParam == VK_F4 && (lParam & altHeldBit) != 0) {
            sendToWindow(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        break;
    default:
        break;
    }
    return windowBackend->defaultResult;
}
