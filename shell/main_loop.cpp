// The program's entry and its one loop: the start question, the message drain, and in every
// idle turn the frame, its presentation and the held keys (Escape, M, N, F1).
#include <cstdint>

#include "media/music.h"
#include "shell/shell.h"
#include "shell/titles.h"
#include "show/frame.h"

namespace {

const int showWidth = 800;
const int showHeight = 600;
const int showBits = 16;

const char* const startText = "Would You Like To Run In Fullscreen Mode?";
const UINT startFlags = MB_YESNO | MB_ICONQUESTION;

// Seek step of M and N in milliseconds.
const float seekStepMs = 400.0f;
const int keyForward = 'M';
const int keyBack = 'N';

// Exit status when the show ends on Escape or at its end.
const int endStatus = 0;

// Frame, end test and presentation of one idle turn; true once the show is to end. The frame
// is drawn before Escape is looked at, and a frame that ends the show is never presented.
bool drawAndPresent() {
    if (windowActive && !renderFrame()) {
        return true;
    }
    if (keyDown[VK_ESCAPE]) {
        return true;
    }
    SwapBuffers(deviceContext);
    return false;
}

// M then N, both from the clock this frame sampled; targets truncated toward zero.
void applySeekKeys() {
    if (keyDown[keyForward]) {
        seekMusicMs(static_cast<int32_t>(showTimeMs + seekStepMs));
    }
    if (keyDown[keyBack]) {
        seekMusicMs(static_cast<int32_t>(showTimeMs - seekStepMs));
    }
}

// One toggle per F1 key-down: the old window goes entirely before the new one is made.
// False when the new window could not be opened.
bool applyToggleKey() {
    if (!keyDown[VK_F1]) {
        return true;
    }
    keyDown[VK_F1] = 0;
    closeShowWindow();
    fullscreen = !fullscreen;
    return openShowWindow(toggledTitle, showWidth, showHeight, showBits, fullscreen) != 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (MessageBoxA(nullptr, startText, startCaption, startFlags) == IDNO) {
        fullscreen = 0;
    }
    if (!openShowWindow(firstTitle, showWidth, showHeight, showBits, fullscreen)) {
        return 0;
    }
    bool ending = false;
    MSG msg;
    for (;;) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                closeShowWindow();
                return static_cast<int>(msg.wParam);
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        ending = drawAndPresent();
        applySeekKeys();
        if (!applyToggleKey()) {
            // openShowWindow has already released what it acquired.
            return 0;
        }
        keysSeenByTurn();
        if (ending) {
            closeShowWindow();
            return endStatus;
        }
    }
}
