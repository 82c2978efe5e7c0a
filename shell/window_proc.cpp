// The show window's procedure: window messages become the key table, the activity flag, the
// projection after a resize, and a quit request when the viewer closes the window.
#include "shell/shell.h"
#include "show/scene.h"

namespace {

const WPARAM keyTableSize = 256;

// Commands that would start the screen saver or power the monitor down; compared whole.
const WPARAM screenSaveCommand = SC_SCREENSAVE;
const WPARAM monitorPowerCommand = SC_MONITORPOWER;

void setKey(WPARAM code, unsigned char down) {
    // A code of 256 or more changes nothing.
    if (code < keyTableSize) {
        keyDown[code] = down;
    }
}

} // namespace

LRESULT CALLBACK showWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        // The high word is the minimized state; the low word (active or not) is not looked at.
        windowActive = HIWORD(wParam) == 0 ? 1 : 0;
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == screenSaveCommand || wParam == monitorPowerCommand) {
            return 0;
        }
        break;
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    case WM_KEYDOWN:
        setKey(wParam, 1);
        return 0;
    case WM_KEYUP:
        setKey(wParam, 0);
        return 0;
    case WM_SIZE:
        // Client width and height, each an unsigned 16-bit value.
        applyViewport(LOWORD(lParam), HIWORD(lParam));
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
