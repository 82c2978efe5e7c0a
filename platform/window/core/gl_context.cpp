// Pixel formats, rendering contexts and swaps: the one format the core offers and its setting
// once per window, which makes the window's surface; the registry of live contexts and the
// current one; the swap of a window's surface.
#include <algorithm>

#include "platform/window/core/core_internal.h"

namespace {

std::vector<HGLRC> liveContexts;
// The context made current by the latest wglMakeCurrent, null after none or its deletion.
HGLRC currentContext = nullptr;

bool isLiveContext(HGLRC context) {
    return context != nullptr &&
           std::find(liveContexts.begin(), liveContexts.end(), context) != liveContexts.end();
}

// The live window with a surface behind a device context, or null.
HWND drawableWindow(HDC dc) {
    return dc != nullptr && hasSurface(dc->window) ? dc->window : nullptr;
}

} // namespace

bool pixelFormatSupported(const PIXELFORMATDESCRIPTOR* request) {
    const DWORD required = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    return request != nullptr && request->nSize == sizeof(PIXELFORMATDESCRIPTOR) &&
           (request->dwFlags & required) == required && request->iPixelType == PFD_TYPE_RGBA;
}

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    if (dc == nullptr || !isLiveWindow(dc->window) || !pixelFormatSupported(request)) {
        return 0;
    }
    return onlyFormat;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
    // A window's format is set once: a second request is refused, as a second surface would be.
    if (dc == nullptr || !isLiveWindow(dc->window) || dc->window->pixelFormatSet ||
        format != onlyFormat || !pixelFormatSupported(request)) {
        return FALSE;
    }
    if (!windowBackend->createSurface(dc->window, *request)) {
        return FALSE;
    }
    dc->window->pixelFormatSet = true;
    // A new surface takes the cursor's state.
    windowBackend->showCursor(cursorShown());
    return TRUE;
}

HGLRC WINAPI wglCreateContext(HDC dc) {
    HWND window = drawableWindow(dc);
    if (window == nullptr) {
        return nullptr;
    }
    BackendContext* made = windowBackend->makeContext(window);
    if (made == nullptr) {
        return nullptr;
    }
    HGLRC context = new HGLRC__{window, made};
    liveContexts.push_back(context);
    return context;
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context) {
    if (context == nullptr) {
        currentContext = nullptr;
        return windowBackend->makeCurrent(nullptr, nullptr) ? TRUE : FALSE;
    }
    HWND window = drawableWindow(dc);
    if (window == nullptr || !isLiveContext(context) ||
        !windowBackend->makeCurrent(window, context)) {
        return FALSE;
    }
    currentContext = context;
    return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC context) {
    if (!isLiveContext(context)) {
        return FALSE;
    }
    windowBackend->deleteContext(context);
    if (currentContext == context) {
        currentContext = nullptr;
    }
    liveContexts.erase(std::find(liveContexts.begin(), liveContexts.end(), context));
    delete context;
    return TRUE;
}

BOOL WINAPI SwapBuffers(HDC dc) {
    HWND window = drawableWindow(dc);
    if (window == nullptr) {
        return FALSE;
    }
    const bool ownCurrent = currentContext != nullptr && currentContext->window == window;
    windowBackend->swap(window, ownCurrent ? currentContext : nullptr);
    return TRUE;
}
