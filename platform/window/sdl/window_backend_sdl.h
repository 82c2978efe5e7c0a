// The SDL2 backend's table for the window core: windows as SDL windows, SDL's events, its
// message boxes, display modes through the X server's RandR and OpenGL contexts on SDL windows.
#pragma once

#include "platform/window/core/core.h"

extern const WindowBackend sdlWindowBackend;
