// The window layer's contract, backend side: the platform itself (under Wine in the tests),
// whose keys come as keyboard input to the window that has the focus.
#include "tests/window/window_contract.h"

const char* const contractBackend = "the platform";
const bool contractUnshownBoxOnStandardError = false;
const bool contractEveryBoxIsShown = true;
const bool contractSameFormatTakenAgain = true;
const bool contractSwapsReportFrames = true;

void contractReset() {}

// Input, not a posted message: the platform takes the quit message before input but after
// posted messages. The key goes up again so that the keyboard is left as it was.
void contractQueueKeyDown(HWND window, WPARAM vk) {
    SetForegroundWindow(window);
    SetFocus(window);
    INPUT strokes[2] = {};
    strokes[0].type = INPUT_KEYBOARD;
    strokes[0].ki.wVk = static_cast<WORD>(vk);
    strokes[1] = strokes[0];
    strokes[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, strokes, sizeof(INPUT));
}

std::vector<std::string>
contractRunWithoutViewer(const std::function<void(std::vector<std::string>& report)>&) {
    return {};
}
