// Modal message boxes as HTML dialogs over the page: OK, OK/Cancel, Yes/No or Yes/No/Cancel
// with the caption, the text and the icon; the loop waits for the answer. Return answers with
// the focused button (the first at the start), Escape with Cancel, or OK where it is the only
// button (a Yes/No question takes no Escape, as on the platform); Y and N answer Yes and No. Where
// the page cannot show a box the caption and text go to standard error and the first button
// answers.
#include <emscripten/emscripten.h>

#include <cstdio>

#include "platform/window/web/layer.h"

namespace {

// clang-format off
EM_JS(int, pageCanShowBox, (), { return lfPage.hasViewer() ? 1 : 0; });
EM_ASYNC_JS(int, pageShowBox, (const char* caption, const char* text, unsigned type), {
    return await lfPage.showBox(UTF8ToString(caption), UTF8ToString(text), type);
});
// clang-format on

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

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    const char* shownText = text != nullptr ? text : "";
    const char* shownCaption = caption != nullptr ? caption : "Error";
    if (pageCanShowBox() == 0) {
        std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
        std::fflush(stderr);
        return firstButton(type);
    }
    return pageShowBox(shownCaption, shownText, type);
}
