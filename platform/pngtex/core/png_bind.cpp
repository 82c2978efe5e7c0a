// PNG-to-texture loader: a new bound texture object, the picture that the backend's decoder
// made into power-of-two sides by point sampling, and its mipmap levels down to 1 x 1 built by
// averaging. The same on every system; only the decoder differs.
#include "platform/pngtex/pngtex.h"

#include <GL/gl.h>

#include <algorithm>
#include <new>
#include <utility>

#include "platform/pngtex/core/picture.h"

namespace {

// GL_MAX_TEXTURE_SIZE as asked at the first load of the process; 0 until then.
GLint textureSizeLimit = 0;
// The loader's own cap on a texture side, below what GL may offer: a bound on memory (64 MiB
// of RGBA at level 0). A bigger picture is reduced to it.
const GLint loaderSideCap = 4096;
// Upload and read-back alignment while the levels go up.
const GLint uploadAlignment = 1;
const int maxPendingErrors = 16;

struct Level {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> texels;
};

// The largest texture side a load makes: GL's limit, held to the loader's cap.
GLint sizeLimit() {
    if (textureSizeLimit <= 0) {
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSizeLimit);
    }
    return std::min(textureSizeLimit, loaderSideCap);
}

// The level below: each texel is the rounded mean of the 2 x 2 block above it (2 x 1 or
// 1 x 2 once a side has reached 1).
void halveLevel(const Level& above, int n, Level& below) {
    below.width = std::max<uint32_t>(1, above.width / 2);
    below.height = std::max<uint32_t>(1, above.height / 2);
    below.texels.assign(static_cast<size_t>(below.width) * below.height * n, 0);
    const uint32_t bw = above.width > 1 ? 2 : 1;
    const uint32_t bh = above.height > 1 ? 2 : 1;
    const unsigned count = bw * bh;
    uint8_t* out = below.texels.data();
    for (uint32_t y = 0; y < below.height; ++y) {
        for (uint32_t x = 0; x < below.width; ++x) {
            for (int c = 0; c < n; ++c) {
                unsigned sum = 0;
                for (uint32_t dy = 0; dy < bh; ++dy) {
                    for (uint32_t dx = 0; dx < bw; ++dx) {
                        const size_t at = ((static_cast<size_t>(y) * bh + dy) * above.width +
                                           static_cast<size_t>(x) * bw + dx) *
                                              n +
                                          c;
                        sum += above.texels[at];
                    }
                }
                *out++ = static_cast<uint8_t>((sum + count / 2) / count);
            }
        }
    }
}

void uploadLevel(GLint index, const Level& level, GLenum format) {
    glTexImage2D(GL_TEXTURE_2D, index, static_cast<GLint>(format),
                 static_cast<GLsizei>(level.width), static_cast<GLsizei>(level.height), 0, format,
                 GL_UNSIGNED_BYTE, level.texels.data());
}

// Uploads level 0 and, with allLevels, every level down to 1 x 1. Returns 0 when GL or memory
// gave out.
int uploadPicture(DecodedPicture& picture, bool allLevels) {
    const GLenum format = picture.channels == 4 ? GL_RGBA : GL_RGB;
    Level level;
    level.width = picture.texWidth;
    level.height = picture.texHeight;
    level.texels = std::move(picture.texels);
    // Errors left by earlier calls are not this load's (GL keeps at most one per kind).
    for (int i = 0; i < maxPendingErrors && glGetError() != GL_NO_ERROR; ++i) {
    }
    try {
        uploadLevel(0, level, format);
        for (GLint index = 1; allLevels && (level.width > 1 || level.height > 1); ++index) {
            Level below;
            halveLevel(level, picture.channels, below);
            uploadLevel(index, below, format);
            level = std::move(below);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return glGetError() == GL_NO_ERROR ? 1 : 0;
}

} // namespace

unsigned int pngBind(const char* filename, int mipmap, int, pngInfo* info, int wrapst,
                     int minfilter, int magfilter) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapst);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapst);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minfilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magfilter);
    if (texture == 0) {
        return 0;
    }
    const GLint limit = sizeLimit();
    if (limit <= 0) {
        return 0;
    }
    DecodedPicture picture;
    if (!decodePngFile(filename, static_cast<uint32_t>(limit), picture)) {
        return 0;
    }
    GLint packAlignment = 0, unpackAlignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, uploadAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, uploadAlignment);
    const int uploaded = uploadPicture(picture, mipmap == PNG_BUILDMIPMAPS);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    if (!uploaded) {
        return 0;
    }
    if (info != nullptr) {
        info->Width = picture.width;
        info->Height = picture.height;
        info->Depth = static_cast<unsigned int>(picture.fileDepth);
        info->Alpha = static_cast<unsigned int>(picture.fileAlphaBits);
    }
    return texture;
}
