// Message boxes, display modes and the cursor: a box the backend cannot show goes to standard
// error and answers with its first button; a mode request is checked for its size before the
// backend sees it; the cursor follows ShowCursor's display count.
#include <cstdio>

#include "platform/window/core/core_internal.h"

namespace {

// Shown while 0 or more; ShowCursor(FALSE) and ShowCursor(TRUE) step it down and up.
int cursorCount = 0;

int firstButton(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    default:
        return IDOK;
    }
}

} // namespace

void resetCursor() {
    cursorCount = 0;
}

int cursorDisplayCount() {
    return cursorCount;
}

bool cursorShown() {
    return cursorCount >= 0;
}

int WINAPI ShowCursor(BOOL show) {
    callAllowed([&] { return plainCall("ShowCursor", show ? "ShowCursor 1" : "ShowCursor 0"); });
    cursorCount += show ? 1 : -1;
    windowBackend->showCursor(cursorShown());
    return cursorCount;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const char* shownText = text != nullptr ? text : "";
    const char* shownCaption = caption != nullptr ? caption : "Error";
    callAllowed([&] {
        return plainCall("MessageBoxA",
                         std::string("MessageBoxA ") + shownCaption + ": " + shownText);
    });
    int answer = 0;
    if (windowBackend->showBox(liveWindow(owner), shownText, shownCaption, type, &answer)) {
        return answer;
    }
    std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
    std::fflush(stderr);
    return firstButton(type);
}

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
    if (mode == nullptr) {
        if (!callAllowed([] {
                return plainCall("ChangeDisplaySettingsA", "ChangeDisplaySettingsA NULL");
            })) {
            return DISP_CHANGE_FAILED;
        }
        windowBackend->restoreMode();
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (!callAllowed([&] {
            WindowCall call =
                plainCall("ChangeDisplaySettingsA",
                          "ChangeDisplaySettingsA " + std::to_string(mode->dmPelsWidth) + "x" +
                              std::to_string(mode->dmPelsHeight) + "x" +
                              std::to_string(mode->dmBitsPerPel) + " " + hexWord(flags));
            call.mode = mode;
            return call;
        })) {
        return DISP_CHANGE_BADMODE;
    }
    const DWORD sizeFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    if ((mode->dmFields & sizeFields) != sizeFields || mode->dmPelsWidth == 0 ||
        mode->dmPelsHeight == 0) {
        return DISP_CHANGE_BADMODE;
    }
    return windowBackend->setMode(*mode, flags);
}
