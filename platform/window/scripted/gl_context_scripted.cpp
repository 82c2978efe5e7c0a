// The scripted stand-in's pixel format, buffer swap and rendering contexts; each swap tells
// the presentation clock that its frame is seen.
#include "platform/present/present.h"
#include "platform/window/scripted/layer_scripted.h"

using namespace scriptedLayer;

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    // Copied before any check, so request must not be null, and a refused call still leaves it
    // readable.
    lastPixelFormat = *request;
    if (logCall("ChoosePixelFormat", "ChoosePixelFormat") || dc == nullptr) {
        return 0;
    }
    return onlyFormat;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
    lastPixelFormat = *request;
    // The tests run left to right: the call is logged even for a null dc, and dc is checked before
    // recordOf uses it. A window takes a format once; a second call fails.
    if (logCall("SetPixelFormat " + std::to_string(format), "SetPixelFormat") || dc == nullptr ||
        !isLive(handleOf(recordOf(dc)->window)) || recordOf(dc)->window->formatSet ||
        format != onlyFormat) {
        return FALSE;
    }
    // wglCreateContext turns the window down until this is set.
    recordOf(dc)->window->formatSet = true;
    return TRUE;
}

BOOL WINAPI SwapBuffers(HDC dc) {
    logCall("SwapBuffers", "SwapBuffers");
    if (dc == nullptr || !isLive(handleOf(recordOf(dc)->window))) {
        return FALSE;
    }
    // The stand-in's frame is seen when it is swapped.
    presentFrameShown(presentNowNs());
    return TRUE;
}

HGLRC WINAPI wglCreateContext(HDC dc) {
    if (logCall("wglCreateContext", "wglCreateContext") || dc == nullptr ||
        !isLive(handleOf(recordOf(dc)->window)) || !recordOf(dc)->window->formatSet) {
        return nullptr;
    }
    // The record is held by unique_ptr, so the handle made from its address stays good when more
    // contexts are added.
    contexts.push_back(std::make_unique<ContextRecord>());
    contexts.back()->live = true;
    return handleOf(contexts.back().get());
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context) {
    if (logCall(context == nullptr ? "wglMakeCurrent NULL" : "wglMakeCurrent RC",
                "wglMakeCurrent")) {
        return FALSE;
    }
    // Releasing with a null context succeeds whatever the dc; otherwise both a dc and a live
    // context are needed.
    return context == nullptr || (dc != nullptr && isLive(context)) ? TRUE : FALSE;
}

BOOL WINAPI wglDeleteContext(HGLRC context) {
    if (logCall("wglDeleteContext", "wglDeleteContext") || !isLive(context)) {
        return FALSE;
    }
    // Only the flag is cleared; the record itself stays in contexts.
    recordOf(context)->live = false;
    return TRUE;
}
