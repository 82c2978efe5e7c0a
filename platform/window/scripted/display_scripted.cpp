// The scripted stand-in's display mode and cursor count.
#include "platform/window/scripted/layer_scripted.h"

using namespace scriptedLayer;

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
    if (mode == nullptr) {
        // A true result from logCall means the script refused the call, so the flag stays as it
        // was.
        if (logCall("ChangeDisplaySettingsA NULL", "ChangeDisplaySettingsA")) {
            return DISP_CHANGE_FAILED;
        }
        displayChanged = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    // Copied before the refusal check, so a test can read even a mode that was turned down.
    lastMode = *mode;
    std::string entry = "ChangeDisplaySettingsA " + std::to_string(mode->dmPelsWidth) + "x" +
                        std::to_string(mode->dmPelsHeight) + "x" +
                        std::to_string(mode->dmBitsPerPel) + " " + hex(flags);
    if (logCall(entry, "ChangeDisplaySettingsA")) {
        return DISP_CHANGE_BADMODE;
    }
    displayChanged = true;
    return DISP_CHANGE_SUCCESSFUL;
}

int WINAPI ShowCursor(BOOL show) {
    logCall(std::string("ShowCursor ") + (show ? "1" : "0"), "ShowCursor");
    // There is no floor or ceiling: from 0, one hide returns -1 and the next show returns 0.
    cursorCount += show ? 1 : -1;
    return cursorCount;
}
