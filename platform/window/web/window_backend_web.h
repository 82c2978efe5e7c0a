// The page backend's table for the window core: windows as canvases in the page's screen
// element, DOM events, HTML dialogs, the Fullscreen API and WebGL 1 contexts.
#pragma once

#include "platform/window/core/core.h"

extern const WindowBackend webWindowBackend;
