// The scripted stand-in's message boxes: each recorded with the state of the display and the
// resources at that moment, answered from the script or with its first button.
#include "platform/window/scripted/layer_scripted.h"

using namespace scriptedLayer;

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    logCall(std::string("MessageBoxA ") + caption + ": " + text, "MessageBoxA");
    boxes.push_back({text, caption, type, displayChanged, cursorCount, countLiveWindows(),
                     countLiveContexts()});
    if (!answers.empty()) {
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Unscripted, the first button: Yes of Yes/No and Yes/No/Cancel, else OK.
    const UINT buttons = type & MB_TYPEMASK;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
}
