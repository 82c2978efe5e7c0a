// The window layer's contract, backend side: the page, whose keys arrive as DOM key events on
// the page's window, through the page's own listeners and key table.
#include <emscripten/emscripten.h>

#include <cstdio>

#include "platform/window/web/layer_web.h"
#include "tests/window/window_contract.h"

namespace {

// clang-format off
EM_JS(void, pageDispatchKeyDown, (int vk), {
    var letter = String.fromCharCode(vk);
    var code = vk >= 65 && vk <= 90 ? "Key" + letter : "Digit" + letter;
    window.dispatchEvent(new KeyboardEvent("keydown", { key: letter.toLowerCase(), code: code }));
});
EM_JS(void, pageSetNoViewer, (int on), { lfPage.setNoViewer(on != 0); });
// Standard error reaches the page a whole line at a time, without its line end: the lines are
// caught while the page has no viewer.
EM_JS(void, pageCatchErrorLines, (int on), {
    if (on) {
        Module.lfCaughtLines = [];
        Module.lfShownErr = err;
        err = function(text) { Module.lfCaughtLines.push(text); };
    } else {
        err = Module.lfShownErr;
    }
});
EM_JS(int, pageCaughtLine, (char* line, int room), {
    if (Module.lfCaughtLines.length == 0) {
        return 0;
    }
    stringToUTF8(Module.lfCaughtLines[0], line, room);
    return 1;
});
// clang-format on

} // namespace

const char* const contractBackend = "page";
const bool contractUnshownBoxOnStandardError = true;
const bool contractEveryBoxIsShown = false;
const bool contractSameFormatTakenAgain = false;
const bool contractSwapsReportFrames = true;

void contractReset() {}

// Letters and digits, as the contract queues them.
void contractQueueKeyDown(HWND, WPARAM vk) {
    pageDispatchKeyDown(static_cast<int>(vk));
}

// The page has no child processes: the body runs here, with boxes as on a page nobody looks at.
// A line reaches the page only once its line end is written, so a caught line is a whole one.
std::vector<std::string>
contractRunWithoutViewer(const std::function<void(std::vector<std::string>& report)>& body) {
    const int lineRoom = 256;
    std::vector<std::string> lines;
    std::fflush(stderr);
    pageCatchErrorLines(1);
    pageSetNoViewer(1);
    body(lines);
    pageSetNoViewer(0);
    std::fflush(stderr);
    char line[lineRoom] = {};
    bool caught = pageCaughtLine(line, lineRoom) != 0;
    pageCatchErrorLines(0);
    if (caught) {
        lines.push_back(std::string("stderr ") + line);
        lines.push_back("ended with a line end");
    }
    lines.push_back("exit 0");
    return lines;
}
