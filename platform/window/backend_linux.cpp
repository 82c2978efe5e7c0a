// The window backend of the Linux build: SDL2, over X (or Xwayland) or a Wayland compositor.
#include "platform/window/sdl/window_backend_sdl.h"

const WindowBackend* const windowBackend = &sdlWindowBackend;
