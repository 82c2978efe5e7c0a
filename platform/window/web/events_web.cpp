// The page backend's events: DOM keys as the core's key strokes for the newest window, the
// page's focus as activation, and its visibility as minimize and restore; a swapped frame gives
// the page its turn until the next animation frame at the next look for events, and so does an
// empty queue unless the page has just had one.
#include <emscripten/emscripten.h>

#include "platform/window/web/keys_web.h"
#include "platform/window/web/layer_web.h"

namespace {

// The kinds of page event, as pageTakeEvent reports them.
enum PageEvent {
    noEvent = 0,
    keyDownEvent = 1,
    keyUpEvent = 2,
    focusEvent = 3,
    blurEvent = 4,
    hiddenEvent = 5,
    visibleEvent = 6,
};

// Flags of a key event.
const int repeatFlag = 1;
const int altFlag = 2;
const int ctrlFlag = 4;

// Room for a DOM key or code value ("ArrowRight", "NumpadEnter", a character).
const int valueRoom = 32;

// clang-format off
EM_JS(int, pageTakeEvent, (char* key, char* code, int room, int* flags), {
    var e = lfPage.takeEvent();
    if (e === undefined) {
        return 0;
    }
    var kinds = { keydown: 1, keyup: 2, focus: 3, blur: 4, hidden: 5, visible: 6 };
    if (e.kind === "keydown" || e.kind === "keyup") {
        stringToUTF8(e.key || "", key, room);
        stringToUTF8(e.code || "", code, room);
        HEAP32[flags >> 2] = (e.repeat ? 1 : 0) | (e.alt ? 2 : 0) | (e.ctrl ? 4 : 0);
    }
    return kinds[e.kind];
});
EM_ASYNC_JS(void, pageWaitFrame, (), { await lfPage.waitFrame(); });
// clang-format on

void queueKey(bool down, const char* key, const char* code, int flags) {
    UINT virtualKey = virtualKeyOfDomKey(key, code);
    if (virtualKey == 0) {
        return;
    }
    WindowMessage msg = keyMessage({virtualKey, down, (flags & repeatFlag) != 0,
                                    (flags & altFlag) != 0, (flags & ctrlFlag) != 0});
    // The page has one keyboard focus: keys go to the newest window.
    queueMessage(newestWindow(), msg.message, msg.wParam, msg.lParam);
}

void queueChange(WindowChange change) {
    WindowRecord* window = newestWindow();
    if (window == nullptr || window->backend == nullptr || !window->backend->shown) {
        return;
    }
    WindowMessage messages[2];
    int count = changeMessages(change, canvasState(window), messages);
    for (int i = 0; i < count; ++i) {
        queueMessage(window, messages[i].message, messages[i].wParam, messages[i].lParam);
    }
}

} // namespace

bool frameWaited = false;
// A frame swapped and not yet given to the page.
bool frameHandedOver = false;

void waitForFrame() {
    frameHandedOver = false;
    pageWaitFrame();
    frameWaited = true;
}

// The page's turn for a swapped frame comes at the loop's next look for events rather than in
// the swap itself: the show's loop acts on its held keys between the swap and that look, so a
// key that arrives during the turn is in keyDown before the next frame's draw and is acted on
// right after it, a frame sooner than if the turn came before the keys were acted on.
void handFrameOver() {
    if (frameHandedOver) {
        waitForFrame();
    }
    frameHandedOver = true;
}

void pumpPageEvents() {
    if (frameHandedOver) {
        waitForFrame();
    }
    char key[valueRoom];
    char code[valueRoom];
    int flags = 0;
    while (!messageWaiting()) {
        int kind = pageTakeEvent(key, code, valueRoom, &flags);
        switch (kind) {
        case keyDownEvent:
        case keyUpEvent:
            queueKey(kind == keyDownEvent, key, code, flags);
            break;
        case focusEvent:
            queueChange(focusGained);
            break;
        case blurEvent:
            queueChange(focusLost);
            break;
        case hiddenEvent:
            queueChange(windowMinimized);
            break;
        case visibleEvent:
            queueChange(windowRestored);
            break;
        default:
            return;
        }
    }
}

// The page's events arrive only while it has its turn: two empty looks in a row with no frame
// between them wait for one, and the show's loop, which swaps between its looks, never waits
// here.
void pageQueueEmpty() {
    if (!frameWaited) {
        waitForFrame();
    }
    frameWaited = false;
}
