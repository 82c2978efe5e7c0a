// Card textures: the four pictures become textures of the current rendering context, one
// loader call each, in card order.
#include "media/cards.h"

#include <GL/gl.h>

#include "platform/pngtex/pngtex.h"

uint32_t cardTextures[4] = {0, 0, 0, 0};

namespace {

const char* const cardPictures[4] = {"data/qel.png", "data/hello.png", "data/dates.png",
                                     "data/bb.png"};

// Shared by the four loads; the show never reads it.
pngInfo cardInfo;

} // namespace

void loadCardTextures() {
    // No result is tested: a picture that fails leaves 0 and the later loads still run.
    for (int i = 0; i < 4; ++i) {
        cardTextures[i] = pngBind(cardPictures[i], PNG_BUILDMIPMAPS, PNG_ALPHA, &cardInfo,
                                  GL_CLAMP, GL_NEAREST, GL_NEAREST);
    }
}
