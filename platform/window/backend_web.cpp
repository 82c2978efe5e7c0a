// The window backend of the browser build: the page's canvases, events, dialogs and WebGL 1.
#include "platform/window/web/window_backend_web.h"

const WindowBackend* const windowBackend = &webWindowBackend;
