// The message queue: the quit request before any other message, then the queued messages in
// order, each for its window; the backend turns its events into messages at every look.
#include <chrono>
#include <deque>

#include "platform/window/core/core_internal.h"

namespace {

// The quit request lives outside the deque: a second post before it is taken replaces the code
// instead of queueing twice, and dropping a window's messages cannot remove it.
bool quitPosted = false;
int quitCode = 0;
std::deque<MSG> queued;

// Message times: milliseconds since the queue's first use.
DWORD messageTime() {
    static const auto start = std::chrono::steady_clock::now();
    // The cast wraps the count after 2^32 milliseconds, about 49.7 days.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
}

bool inRange(UINT message, UINT filterMin, UINT filterMax) {
    // Two zeros mean no filter; otherwise both ends are included, so a minimum of 5 with a maximum
    // of 0 lets nothing through.
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool takeQuit(MSG* msg, UINT filterMin, UINT filterMax, UINT removeMsg) {
    // A filter that leaves out WM_QUIT keeps the request pending, and PeekMessageA goes on to the
    // queued messages.
    if (!quitPosted || !inRange(WM_QUIT, filterMin, filterMax)) {
        return false;
    }
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(quitCode);
    msg->time = messageTime();
    if (removeMsg & PM_REMOVE) {
        quitPosted = false;
    }
    return true;
}

} // namespace

void queueMessage(WindowRecord* window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) {
        return;
    }
    MSG msg = {};
    msg.hwnd = handleOf(window);
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = messageTime();
    queued.push_back(msg);
}

bool messageWaiting() {
    return quitPosted || !queued.empty();
}

void resetQueue() {
    queued.clear();
    quitPosted = false;
    quitCode = 0;
}

void postQuit(int exitCode) {
    quitPosted = true;
    quitCode = exitCode;
}

void dropQueuedMessages(HWND window) {
    for (auto it = queued.begin(); it != queued.end();) {
        // erase gives the entry after the removed one, so the step forward is taken only when
        // nothing was erased; otherwise the second of two neighbouring matches would be skipped.
        it = it->hwnd == window ? queued.erase(it) : it + 1;
    }
}

BOOL WINAPI PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (msg == nullptr) {
        return FALSE;
    }
    // The backend's events are turned into messages before the search, so this same call can
    // already return them.
    windowBackend->pump();
    if (takeQuit(msg, filterMin, filterMax, removeMsg)) {
        return TRUE;
    }
    for (auto it = queued.begin(); it != queued.end(); ++it) {
        if ((window == nullptr || it->hwnd == window) &&
            inRange(it->message, filterMin, filterMax)) {
            *msg = *it;
            if (removeMsg & PM_REMOVE) {
                // The message was copied out first, and the return follows at once because erasing
                // invalidates the iterator.
                queued.erase(it);
            }
            return TRUE;
        }
    }
    // Also reached with messages still queued, when the window or range filter matched none of
    // them.
    windowBackend->queueEmpty();
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    // No character messages are made: nothing in the show reads them.
    if (msg == nullptr) {
        return FALSE;
    }
    UINT m = msg->message;
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->message == WM_QUIT) {
        return 0;
    }
    // The handle is looked up again at dispatch: a window destroyed since the message was taken
    // out is no longer listed, and the result is 0.
    return sendToWindow(liveWindow(msg->hwnd), msg->message, msg->wParam, msg->lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
    // The watch's answer is not used here: the quit request is made either way.
    callAllowed([&] {
        return plainCall("PostQuitMessage", "PostQuitMessage " + std::to_string(exitCode));
    });
    postQuit(exitCode);
}
