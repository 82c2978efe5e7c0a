// Pixel formats, rendering contexts and swaps: the one format the core offers and its setting
// once per window, which makes the window's surface; the registry of live contexts and the
// current one; the swap of a window's surface.
#include <algorithm>

#include "platform/window/core/core_internal.h"

namespace {

std::vector<ContextRecord*> liveContexts;
// The context made current by the latest wglMakeCurrent, null after none or its deletion.
ContextRecord* currentContext = nullptr;

ContextRecord* liveContext(HGLRC handle) {
    ContextRecord* context = recordOf(handle);
    return context != nullptr && std::find(liveContexts.begin(), liveContexts.end(), context) !=
                                     liveContexts.end()
               ? context
               : nullptr;
}

// The live window behind a device context, or null.
WindowRecord* windowOfDc(HDC dc) {
    return dc != nullptr ? liveWindow(handleOf(recordOf(dc)->window)) : nullptr;
}

// The live window with a surface behind a device context, or null.
WindowRecord* drawableWindow(HDC dc) {
    WindowRecord* window = windowOfDc(dc);
    return window != nullptr && window->backend != nullptr ? window : nullptr;
}

WindowCall formatCall(const char* name, std::string line, const PIXELFORMATDESCRIPTOR* request) {
    WindowCall call = plainCall(name, std::move(line));
    call.format = request;
    return call;
}

} // namespace

bool pixelFormatSupported(const PIXELFORMATDESCRIPTOR* request) {
    const DWORD required = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    return request != nullptr && request->nSize == sizeof(PIXELFORMATDESCRIPTOR) &&
           (request->dwFlags & required) == required && request->iPixelType == PFD_TYPE_RGBA;
}

int liveContextCount() {
    return static_cast<int>(liveContexts.size());
}

void resetContexts() {
    for (ContextRecord* context : liveContexts) {
        windowBackend->deleteContext(context);
        delete context;
    }
    liveContexts.clear();
    currentContext = nullptr;
}

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    if (!callAllowed(
            [&] { return formatCall("ChoosePixelFormat", "ChoosePixelFormat", request); })) {
        return 0;
    }
    if (windowOfDc(dc) == nullptr || !pixelFormatSupported(request)) {
        return 0;
    }
    return onlyFormat;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
    if (!callAllowed([&] {
            return formatCall("SetPixelFormat", "SetPixelFormat " + std::to_string(format),
                              request);
        })) {
        return FALSE;
    }
    // A window's format is set once: a second request is refused, as a second surface would be.
    WindowRecord* window = windowOfDc(dc);
    if (window == nullptr || window->pixelFormatSet || format != onlyFormat ||
        !pixelFormatSupported(request)) {
        return FALSE;
    }
    if (!windowBackend->createSurface(window, *request)) {
        return FALSE;
    }
    window->pixelFormatSet = true;
    // A new surface takes the cursor's state.
    windowBackend->showCursor(cursorShown());
    return TRUE;
}

HGLRC WINAPI wglCreateContext(HDC dc) {
    if (!callAllowed([] { return plainCall("wglCreateContext", "wglCreateContext"); })) {
        return nullptr;
    }
    WindowRecord* window = drawableWindow(dc);
    if (window == nullptr) {
        return nullptr;
    }
    BackendContext* made = windowBackend->makeContext(window);
    if (made == nullptr) {
        return nullptr;
    }
    ContextRecord* context = new ContextRecord{window, made};
    liveContexts.push_back(context);
    return handleOf(context);
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC handle) {
    if (!callAllowed([&] {
            return plainCall("wglMakeCurrent",
                             handle == nullptr ? "wglMakeCurrent NULL" : "wglMakeCurrent RC");
        })) {
        return FALSE;
    }
    if (handle == nullptr) {
        currentContext = nullptr;
        return windowBackend->makeCurrent(nullptr, nullptr) ? TRUE : FALSE;
    }
    WindowRecord* window = drawableWindow(dc);
    ContextRecord* context = liveContext(handle);
    if (window == nullptr || context == nullptr || !windowBackend->makeCurrent(window, context)) {
        return FALSE;
    }
    currentContext = context;
    return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC handle) {
    if (!callAllowed([] { return plainCall("wglDeleteContext", "wglDeleteContext"); })) {
        return FALSE;
    }
    ContextRecord* context = liveContext(handle);
    if (context == nullptr) {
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
    if (!callAllowed([] { return plainCall("SwapBuffers", "SwapBuffers"); })) {
        return FALSE;
    }
    WindowRecord* window = drawableWindow(dc);
    if (window == nullptr) {
        return FALSE;
    }
    const bool ownCurrent = currentContext != nullptr && currentContext->window == window;
    windowBackend->swap(window, ownCurrent ? currentContext : nullptr);
    return TRUE;
}
