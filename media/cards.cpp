// Card textures: the four pictures become textures of the current rendering context, one
// loader call each, in card order.
#include "media/cards.h"

#include <GL/gl.h>

#include <string>

#include "media/data_dir.h"
#include "platform/pngtex/pngtex.h"

uint32_t cardTextures[4] = {0, 0, 0, 0};

namespace {

// Shared by the four loads; the show never reads it.
pngInfo cardInfo;

} // namespace

void loadCardTextures() {
    // No result is tested: a picture that fails leaves 0 and the later loads still run.
    for (int i = 0; i < 4; ++i) {
        const std::string path = dataFilePath(cardFileNames[i]);
        cardTextures[i] = pngBind(path.c_str(), PNG_BUILDMIPMAPS, PNG_ALPHA, &cardInfo, GL_CLAMP,
                                  GL_NEAREST, GL_NEAREST);
    }
}
