// The page backend's windows: each window's canvas inside the page's screen element, its state
// and size, showing (the page's title is the shown window's), focus and its end; and the
// backend's table, whose entries live in the files of their topics.
#include <emscripten/emscripten.h>

#include "platform/window/web/layer_web.h"
#include "platform/window/web/window_backend_web.h"

namespace {

// clang-format off
EM_JS(int, pageHasViewer, (), { return lfPage.hasViewer() ? 1 : 0; });
EM_JS(int, pageIsHidden, (), { return lfPage.hidden() ? 1 : 0; });
EM_JS(void, pageRemoveCanvas, (const char* id), { lfPage.removeCanvas(UTF8ToString(id)); });
EM_JS(void, pageShowCanvas, (const char* id, int shown, const char* title), {
    lfPage.showCanvas(UTF8ToString(id), shown != 0, UTF8ToString(title));
});
EM_JS(void, pageFocusCanvas, (const char* id), { lfPage.focusCanvas(UTF8ToString(id)); });
// clang-format on

} // namespace

bool pageHidden() {
    return pageIsHidden() != 0;
}

bool startPage() {
    return pageHasViewer() != 0;
}

WindowState canvasState(WindowRecord* window) {
    // The canvas keeps the window's size; a fullscreen screen scales its picture. A hidden page
    // is a minimized window.
    return {pageHidden(), false, MAKELPARAM(window->width, window->height)};
}

void removeCanvas(WindowRecord* window) {
    if (window->backend != nullptr) {
        pageRemoveCanvas(window->backend->canvasId.c_str());
        delete window->backend;
        window->backend = nullptr;
    }
}

bool showCanvas(WindowRecord* window, bool shown) {
    const bool wasVisible = window->backend->shown;
    window->backend->shown = shown;
    pageShowCanvas(window->backend->canvasId.c_str(), shown ? 1 : 0, window->title.c_str());
    return wasVisible;
}

// The page is the only foreground there is.
void raiseCanvas(WindowRecord*) {}

void focusCanvas(WindowRecord* window) {
    pageFocusCanvas(window->backend->canvasId.c_str());
}

const WindowBackend webWindowBackend = {
    "web",           startPage,          makeCanvas,       removeCanvas,
    showCanvas,      raiseCanvas,        focusCanvas,      canvasState,
    pumpPageEvents,  pageQueueEmpty,     showPageBox,      setPageMode,
    restorePageMode, showPageCursor,     makeWebglContext, makeWebglContextCurrent,
    swapCanvas,      deleteWebglContext,
};
