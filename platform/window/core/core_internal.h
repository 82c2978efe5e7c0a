// What the core's own files share and no backend sees: the queue's clean-up for a window that
// is gone and the context bookkeeping that a window's end and the context calls both touch.
#pragma once

#include "platform/window/core/core.h"

// Drops every queued message for window (core/messages.cpp).
void dropQueuedMessages(HWND window);

// True when the request asks for what the one format offers: an RGBA OpenGL window
// (core/gl_context.cpp).
bool pixelFormatSupported(const PIXELFORMATDESCRIPTOR* request);
