// The scripted stand-in's message queue: the scripted input for the newest live window, the
// quit message before any other, and an idle guard that ends a loop that never ends.
#include "platform/window/scripted/layer_scripted.h"

using namespace scriptedLayer;

BOOL WINAPI PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT removeMsg) {
    *msg = MSG{};
    if (quitPosted) {
        quitPosted = (removeMsg & PM_REMOVE) == 0;
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(quitCode);
        return TRUE;
    }
    if (inputs.empty()) {
        if (++emptyPolls < scriptedIdleLimit) {
            return FALSE;
        }
        logCall("PeekMessageA guard", "PeekMessageA");
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(scriptedGuardQuitCode);
        return TRUE;
    }
    emptyPolls = 0;
    ScriptedInput input = inputs.front();
    if (removeMsg & PM_REMOVE) {
        inputs.pop_front();
    }
    if (input.idle) {
        return FALSE;
    }
    msg->hwnd = newestLiveWindow();
    msg->message = input.message;
    msg->wParam = input.wParam;
    msg->lParam = input.lParam;
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    UINT m = msg->message;
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    return send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
    logCall("PostQuitMessage " + std::to_string(exitCode), "PostQuitMessage");
    quitPosted = true;
    quitCode = exitCode;
}
