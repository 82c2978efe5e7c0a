// The recording stand-in's table for the window core: surfaces that are only records, the
// scripted input pumped into the core's queue for the newest live window with an idle guard,
// boxes recorded and answered from the script, a display mode that is a flag, and contexts
// whose swaps tell the presentation clock that their frame is seen at once.
#include "platform/present/present.h"
#include "platform/window/scripted/layer_scripted.h"

struct BackendWindow {
    bool shown;
};

struct BackendContext {};

namespace {

using namespace scriptedLayer;

bool hasCaption(DWORD style) {
    return (style & WS_CAPTION) == WS_CAPTION;
}

bool startRecording() {
    return true;
}

bool makeRecord(WindowRecord* window, const PIXELFORMATDESCRIPTOR&) {
    window->backend = new BackendWindow{false};
    return true;
}

void dropRecord(WindowRecord* window) {
    delete window->backend;
    window->backend = nullptr;
}

bool showRecord(WindowRecord* window, bool shown) {
    const bool wasVisible = window->backend->shown;
    window->backend->shown = shown;
    return wasVisible;
}

void noRaise(WindowRecord*) {}

void noFocus(WindowRecord*) {}

// The client area: the window's size less the nominal frame.
WindowState recordState(WindowRecord* window) {
    int clientWidth = window->width;
    int clientHeight = window->height;
    if (hasCaption(window->style)) {
        clientWidth -= 2 * scriptedBorder;
        clientHeight -= 2 * scriptedBorder + scriptedCaption;
    }
    return {false, false, MAKELPARAM(clientWidth, clientHeight)};
}

void nominalFrame(DWORD style, RECT* rect) {
    if (hasCaption(style)) {
        rect->left -= scriptedBorder;
        rect->right += scriptedBorder;
        rect->top -= scriptedBorder + scriptedCaption;
        rect->bottom += scriptedBorder;
    }
}

// One scripted input a look: a message for the newest live window, or an idle step that makes
// this look find the queue empty. After scriptedIdleLimit empty looks in a row the guard's
// quit ends the loop.
void pumpScript() {
    if (messageWaiting()) {
        return;
    }
    if (inputs.empty()) {
        if (++emptyPolls >= scriptedIdleLimit) {
            callLog.push_back("PeekMessageA guard");
            postQuit(scriptedGuardQuitCode);
        }
        return;
    }
    emptyPolls = 0;
    ScriptedInput input = inputs.front();
    inputs.pop_front();
    if (!input.idle) {
        queueMessage(newestWindow(), input.message, input.wParam, input.lParam);
    }
}

void queueStaysEmpty() {}

bool recordBox(WindowRecord*, const char* text, const char* caption, UINT type, int* answer) {
    boxes.push_back({text, caption, type, displayChanged, cursorDisplayCount(),
                     static_cast<int>(liveWindowList().size()), liveContextCount()});
    if (!answers.empty()) {
        *answer = answers.front();
        answers.pop_front();
        return true;
    }
    // Unscripted, the first button: Yes of Yes/No and Yes/No/Cancel, else OK.
    const UINT buttons = type & MB_TYPEMASK;
    *answer = buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
    return true;
}

LONG recordMode(const DEVMODEA&, DWORD flags) {
    if ((flags & CDS_TEST) == 0) {
        displayChanged = true;
    }
    return DISP_CHANGE_SUCCESSFUL;
}

void recordDesktopMode() {
    displayChanged = false;
}

void noCursor(bool) {}

BackendContext* makeRecordContext(WindowRecord*) {
    return new BackendContext{};
}

bool makeRecordCurrent(WindowRecord*, ContextRecord*) {
    return true;
}

void swapRecord(WindowRecord*, ContextRecord*) {
    // The stand-in's frame is seen when it is swapped.
    presentFrameShown(steadyNowNs());
}

void dropRecordContext(ContextRecord* context) {
    delete context->backend;
    context->backend = nullptr;
}

WindowBackend recordingTable() {
    WindowBackend table = {
        "scripted",        startRecording, makeRecord,        dropRecord, showRecord,
        noRaise,           noFocus,        recordState,       pumpScript, queueStaysEmpty,
        recordBox,         recordMode,     recordDesktopMode, noCursor,   makeRecordContext,
        makeRecordCurrent, swapRecord,     dropRecordContext};
    table.frame = nominalFrame;
    table.watch = watchCall;
    table.defaultResult = scriptedDefaultResult;
    return table;
}

const WindowBackend recordingBackend = recordingTable();

} // namespace

const WindowBackend* const windowBackend = &recordingBackend;
