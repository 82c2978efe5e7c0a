// The page backend's display mode and cursor: a fullscreen mode is the page's screen element
// through the Fullscreen API, its 800 x 600 picture scaled to the screen with the aspect kept;
// the desktop mode is the page again. The cursor is shown or hidden over the canvases.
#include <emscripten/emscripten.h>

#include "platform/window/web/layer_web.h"

namespace {

// clang-format off
EM_ASYNC_JS(int, pageEnterFullscreen, (), { return (await lfPage.enterFullscreen()) ? 1 : 0; });
EM_ASYNC_JS(void, pageLeaveFullscreen, (), { await lfPage.leaveFullscreen(); });
EM_JS(void, pageSetCursorShown, (int shown), { lfPage.setCursorShown(shown != 0); });
EM_JS(void, pageNoteFullscreenRefused, (), { lfPage.noteFullscreenRefused(); });
// clang-format on

} // namespace

void showPageCursor(bool shown) {
    pageSetCursorShown(shown ? 1 : 0);
}

void restorePageMode() {
    pageLeaveFullscreen();
}

LONG setPageMode(const DEVMODEA&, DWORD flags) {
    // Any size is offered: the screen scales the picture. dmBitsPerPel asks nothing of the
    // page; the canvas's colour depth is the browser's.
    if ((flags & CDS_TEST) != 0) {
        return DISP_CHANGE_SUCCESSFUL;
    }
    // The browser refuses without a user gesture shortly before, or in a frame that does not
    // allow fullscreen.
    if (pageEnterFullscreen() == 0) {
        pageNoteFullscreenRefused();
        return DISP_CHANGE_FAILED;
    }
    return DISP_CHANGE_SUCCESSFUL;
}
