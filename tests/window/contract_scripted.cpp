// The window layer's contract, backend side: the scripted stand-in, whose queue takes scripted
// input for the newest live window.
#include "platform/window/scripted/window_scripted.h"
#include "tests/window/contract_child.h"
#include "tests/window/window_contract.h"

const char* const contractBackend = "scripted stand-in";
const bool contractUnshownBoxOnStandardError = false;
const bool contractEveryBoxIsShown = false;
const bool contractSameFormatTakenAgain = false;
const bool contractSwapsReportFrames = true;

void contractReset() {
    scriptedReset();
}

void contractQueueKeyDown(HWND, WPARAM vk) {
    scriptedQueueInput(WM_KEYDOWN, vk, 0);
}

std::vector<std::string>
contractRunWithoutViewer(const std::function<void(std::vector<std::string>& report)>& body) {
    return runCatchingStandardError([] {}, body);
}
