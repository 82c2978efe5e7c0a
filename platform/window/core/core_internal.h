// What the core's own files share and no backend sees: the watch's look at each call, a
// window's way out of the live list and the queue, the format check, and each file's part of a
// reset. The files call downwards only: reset.cpp and destroy.cpp on the others, gl_context.cpp on
// display.cpp, and every one on windows.cpp, which calls none of them.
#pragma once

#include "platform/window/core/core.h"

// True when the call may go ahead: no backend watches, or the watch lets it. The call's line
// is made only for a watch.
template <typename MakeCall> bool callAllowed(MakeCall makeCall) {
    return windowBackend->watch == nullptr || windowBackend->watch(makeCall());
}

// A call with only its name and line.
inline WindowCall plainCall(const char* name, std::string line) {
    return {name, std::move(line), nullptr, nullptr, nullptr, nullptr};
}

// A number in the watch's lines: "0x" and at least four hexadecimal digits.
std::string hexWord(unsigned long value);

// Takes a window out of the live list and out of the focus, as its destruction does
// (core/windows.cpp).
void forgetWindow(WindowRecord* window);

// Drops every queued message for window (core/messages.cpp).
void dropQueuedMessages(HWND window);

// True when the request asks for what the one format offers: an RGBA OpenGL window
// (core/gl_context.cpp).
bool pixelFormatSupported(const PIXELFORMATDESCRIPTOR* request);

// Each file's part of resetWindowCore (core/reset.cpp).
void resetWindows();  // core/windows.cpp
void resetQueue();    // core/messages.cpp
void resetContexts(); // core/gl_context.cpp
void resetCursor();   // core/display.cpp
