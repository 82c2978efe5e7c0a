// The show's frames in a page, on a still clock: the offline renderer's set-up (viewport and
// projection, scene state, card textures; no music start) in a WebGL 1 context on the page's
// canvas, and calls for the page's script that draw the frame of a show time and read it back.
#include <GL/gl.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5_webgl.h>

#include "media/cards.h"
#include "media/music.h"
#include "show/frame.h"
#include "show/scene.h"
#include "tests/gl11/readback_context.h"

namespace {

const int frameWidth = 800;
const int frameHeight = 600;

} // namespace

extern "C" {

// Draws the frame of show time ms; returns renderFrame's result, or -1 without a context.
EMSCRIPTEN_KEEPALIVE int renderShowFrameForPage(int ms) {
    if (emscripten_webgl_get_current_context() == 0) {
        return -1;
    }
    seekMusicMs(ms);
    return renderFrame();
}

// Draws the frame of show time ms and fills rgba (800 x 600 x 4 bytes, bottom row first).
EMSCRIPTEN_KEEPALIVE int drawShowFrameForPage(int ms, unsigned char* rgba) {
    const int result = renderShowFrameForPage(ms);
    if (result < 0) {
        return result;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return result;
}

// The texture name of card index: 0 when the page's loader did not load its picture.
EMSCRIPTEN_KEEPALIVE unsigned int cardTextureForPage(int index) {
    return cardTextures[index];
}
}

int main() {
    // As the offline renderer's context.
    if (!makeReadbackContext()) {
        return 1;
    }
    applyViewport(frameWidth, frameHeight);
    setSceneState();
    loadCardTextures();
    return 0;
}
