// The browser side of the GL cases: a WebGL 1 context on the page's canvas, made current, and
// one call for the page's script that draws a case and reads its picture back.
#include <GL/gl.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5_webgl.h>

#include "tests/gl11/gl_cases.h"
#include "tests/gl11/readback_context.h"

extern "C" {

// Draws case index and fills rgba (glCaseWidth x glCaseHeight x 4 bytes, bottom row first) and
// state. Returns 0 when the page has no context.
EMSCRIPTEN_KEEPALIVE int drawGlCaseForPage(int index, unsigned char* rgba, GlCaseState* state) {
    if (emscripten_webgl_get_current_context() == 0) {
        return 0;
    }
    drawGlCase(index, state);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, glCaseWidth, glCaseHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return 1;
}

EMSCRIPTEN_KEEPALIVE int glCaseCountForPage() {
    return glCaseCount();
}

EMSCRIPTEN_KEEPALIVE const char* glCaseNameForPage(int index) {
    return glCaseName(index);
}
}

int main() {
    // As the desktop context.
    makeReadbackContext();
    return 0;
}
