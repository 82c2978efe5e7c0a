// The offscreen framebuffer that every headless GL backend draws into, and its read-back: what
// the backends share once a context of theirs is current, and how they give up an opening.
// Internal to platform/gl/.
#pragma once

#include <string>

// Where a backend finds GL entry points by name (eglGetProcAddress, wglGetProcAddress).
using GlProcLookup = void* (*)(const char* name);

// In the current context: loads the framebuffer's GL 3.0 entry points through lookup, makes a
// width x height framebuffer with RGBA8 colour and a 24-bit depth buffer, binds it and sets the
// viewport to it. Returns null on success, else a one-line reason.
const char* openOffscreenFramebuffer(GlProcLookup lookup, int width, int height);

// Forgets the framebuffer; deletes its objects first when contextLive (the context that made
// them is still current).
void closeOffscreenFramebuffer(bool contextLive);

// Ends an openHeadlessGl that cannot go on: the one-line reason in *error where error is not
// null, and whatever was opened so far closed. Always false, the opener's answer.
bool failHeadlessOpen(std::string* error, const char* reason);
