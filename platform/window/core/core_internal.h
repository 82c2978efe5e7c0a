// What the core's own files share and no backend sees: the watch's look at each call, the
// queue's clean-up for a window that is gone, the format check, and each file's part of a reset.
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

// Drops every queued message for window (core/messages.cpp).
void dropQueuedMessages(HWND window);

// True when the request asks for what the one format offers: an RGBA OpenGL window
// (core/gl_context.cpp).
bool pixelFormatSupported(const PIXELFORMATDESCRIPTOR* request);

// Each file's part of resetWindowCore.
void resetWindows();  // core/windows.cpp, which holds resetWindowCore
void resetQueue();    // core/messages.cpp
void resetContexts(); // core/gl_context.cpp
void resetCursor();   // core/display.cpp
