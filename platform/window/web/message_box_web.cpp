// Modal message boxes as HTML dialogs over the page: OK, OK/Cancel, Yes/No or Yes/No/Cancel
// with the caption, the text and the icon; the loop waits for the answer. Return answers with
// the focused button (the first at the start), Escape with Cancel, or OK where it is the only
// button (a Yes/No question takes no Escape, as on the platform); Y and N answer Yes and No. Where
// the page cannot show a box the core writes the caption and text to standard error.
#include <emscripten/emscripten.h>

#include "platform/window/web/layer_web.h"

namespace {

// clang-format off
EM_JS(int, pageCanShowBox, (), { return lfPage.hasViewer() ? 1 : 0; });
EM_ASYNC_JS(int, pageShowBox, (const char* caption, const char* text, unsigned type), {
    return await lfPage.showBox(UTF8ToString(caption), UTF8ToString(text), type);
});
// clang-format on

} // namespace

bool showPageBox(WindowRecord*, const char* text, const char* caption, UINT type, int* answer) {
    if (pageCanShowBox() == 0) {
        return false;
    }
    *answer = pageShowBox(caption, text, type);
    return true;
}
