// Pixel formats, rendering contexts and presentation over the page's canvases: the pixel format
// makes the window's canvas, a rendering context is a WebGL 1 context on it with the format's
// depth and no alpha or stencil, and a swap hands the frame to the page, which takes it at the
// loop's next look for events, telling the presentation clock when the compositor will show it. The
// GL calls of the show go to the current WebGL context.
#include <emscripten/emscripten.h>
#include <emscripten/html5_webgl.h>

#include <string>

#include "platform/present/prediction.h"
#include "platform/present/present.h"
#include "platform/window/web/layer_web.h"

namespace {

const int webglMajorVersion = 1;
const double nsPerMs = 1e6;

// Canvas ids are never used twice, so a new window's canvas is a new drawing buffer.
int canvasesMade = 0;

// clang-format off
EM_JS(void, pageMakeCanvas, (const char* id, int width, int height), {
    lfPage.makeCanvas(UTF8ToString(id), width, height);
});
// Performance time, ms: the program's steady clock.
EM_JS(double, pageAnimationFrameMs, (), { return lfPage.animationFrameMs(); });
EM_JS(double, pageFrameIntervalMs, (), { return lfPage.frameIntervalMs(); });
EM_JS(double, pageFramePeriodMs, (), { return lfPage.framePeriodMs(); });
EM_JS(void, pageNoteFrameSwapped, (), { lfPage.noteFrameSwapped(); });
EM_JS(void, pageNoteContextRefused, (), { lfPage.noteContextRefused(); });
// clang-format on

} // namespace

bool makeCanvas(WindowRecord* window, const PIXELFORMATDESCRIPTOR& request) {
    std::string id = "lf-window-" + std::to_string(++canvasesMade);
    pageMakeCanvas(id.c_str(), window->width, window->height);
    window->backend = new BackendWindow{id, false, request.cDepthBits > 0};
    return true;
}

BackendContext* makeWebglContext(WindowRecord* window) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = false;
    attributes.depth = window->backend->depth;
    attributes.stencil = false;
    attributes.antialias = false;
    attributes.premultipliedAlpha = false;
    attributes.preserveDrawingBuffer = false;
    // A software renderer is a renderer: the show asks for none better.
    attributes.failIfMajorPerformanceCaveat = false;
    attributes.majorVersion = webglMajorVersion;
    attributes.minorVersion = 0;
    // The platform's call leaves the current context alone.
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE previous = emscripten_webgl_get_current_context();
    std::string selector = "#" + window->backend->canvasId;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context(selector.c_str(), &attributes);
    emscripten_webgl_make_context_current(previous);
    if (context <= 0) {
        pageNoteContextRefused();
        return nullptr;
    }
    return new BackendContext{context};
}

bool makeWebglContextCurrent(WindowRecord* window, ContextRecord* context) {
    if (context == nullptr) {
        emscripten_webgl_make_context_current(0);
        return true;
    }
    // A context draws on the canvas it was made for.
    return context->window == window && emscripten_webgl_make_context_current(
                                            context->backend->context) == EMSCRIPTEN_RESULT_SUCCESS;
}

void deleteWebglContext(ContextRecord* context) {
    if (emscripten_webgl_get_current_context() == context->backend->context) {
        emscripten_webgl_make_context_current(0);
    }
    emscripten_webgl_destroy_context(context->backend->context);
    delete context->backend;
    context->backend = nullptr;
}

void swapCanvas(WindowRecord*, ContextRecord*) {
    // The page shows what was drawn once the loop gives it its turn: the compositor takes it
    // two of the page's frames on and the display shows it an interval after that, or, where
    // the page's own work is what makes it slow, at the compositor's next turn.
    presentFrameShown(animationFrameSeenNs(static_cast<int64_t>(pageAnimationFrameMs() * nsPerMs),
                                           static_cast<int64_t>(pageFramePeriodMs() * nsPerMs),
                                           static_cast<int64_t>(pageFrameIntervalMs() * nsPerMs),
                                           steadyNowNs()));
    pageNoteFrameSwapped();
    handFrameOver();
}
