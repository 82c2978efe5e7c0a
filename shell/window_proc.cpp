// The show window's procedure: window messages become the key table, the activity flag, the
// projection after a resize, and a quit request when the viewer closes the window.
#include "shell/shell.h"
#include "show/scene.h"

namespace {

const WPARAM keyTableSize = 256;

// Commands that would start the screen saver or power the monitor down; compared whole.
const WPARAM screenSaveCommand = SC_SCREENSAVE;
const WPARAM monitorPowerCommand = SC_MONITORPOWER;

// Per code: 1 from a key-down until the end of the next idle turn (a press no turn has acted
// on), and 1 where a key-up came while the press was unseen (its release held back).
unsigned char pressUnseen[keyTableSize] = {};
unsigned char releaseHeld[keyTableSize] = {};

void pressKey(WPARAM code) {
    // A code of 256 or more changes nothing.
    if (code < keyTableSize) {
        keyDown[code] = 1;
        pressUnseen[code] = 1;
        releaseHeld[code] = 0;
    }
}

void releaseKey(WPARAM code) {
    if (code < keyTableSize) {
        if (pressUnseen[code]) {
            releaseHeld[code] = 1;
        } else {
            keyDown[code] = 0;
        }
    }
}

} // namespace

void keysSeenByTurn() {
    for (WPARAM code = 0; code < keyTableSize; ++code) {
        if (releaseHeld[code]) {
            keyDown[code] = 0;
            releaseHeld[code] = 0;
        }
        pressUnseen[code] = 0;
    }
}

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
        pressKey(wParam);
        return 0;
    case WM_KEYUP:
        releaseKey(wParam);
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
