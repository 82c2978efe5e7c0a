// The GL 1.1 subset's textures over WebGL 1: texture objects, their parameters and images, and
// what GL 1.1 knows of each to tell whether it is complete.
#include "platform/gl11/webgl/context_state_webgl.h"
#include "platform/gl11/webgl/calls_webgl.h"

using namespace webglSubset;

namespace {

bool isPowerOfTwo(GLsizei side) {
    return side > 0 && (side & (side - 1)) == 0;
}

bool usesMipmaps(GLint minFilter) {
    return minFilter != GL_NEAREST && minFilter != GL_LINEAR;
}

// The base format GL 1.1 makes of an internal format, or 0 for one the subset does not take.
GLenum baseFormat(GLint internalFormat) {
    switch (internalFormat) {
    case 1:
    case GL_LUMINANCE:
        return GL_LUMINANCE;
    case 2:
    case GL_LUMINANCE_ALPHA:
        return GL_LUMINANCE_ALPHA;
    case 3:
    case GL_RGB:
        return GL_RGB;
    case 4:
    case GL_RGBA:
        return GL_RGBA;
    case GL_ALPHA:
        return GL_ALPHA;
    default:
        return 0;
    }
}

} // namespace

namespace webglSubset {

bool textureComplete(const ContextState& state) {
    if (state.boundTexture == 0) {
        return false;
    }
    const auto found = state.textures.find(state.boundTexture);
    if (found == state.textures.end()) {
        return false;
    }
    const TextureRecord& record = found->second;
    int width = record.levelWidth[0], height = record.levelHeight[0];
    if (width == 0 || height == 0) {
        return false;
    }
    if (!usesMipmaps(record.minFilter)) {
        return true;
    }
    for (int level = 1; width > 1 || height > 1; ++level) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        if (level >= maxTextureLevels || record.levelWidth[level] != width ||
            record.levelHeight[level] != height) {
            return false;
        }
    }
    return true;
}

} // namespace webglSubset

extern "C" {

void glGenTextures(GLsizei n, GLuint* textures) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    if (n < 0) {
        setError(*state, GL_INVALID_VALUE);
        return;
    }
    emscripten_glGenTextures(n, textures);
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    if (n < 0) {
        setError(*state, GL_INVALID_VALUE);
        return;
    }
    for (GLsizei i = 0; i < n; ++i) {
        state->textures.erase(textures[i]);
        if (textures[i] == state->boundTexture) {
            state->boundTexture = 0;
        }
    }
    emscripten_glDeleteTextures(n, textures);
}

void glBindTexture(GLenum target, GLuint texture) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    if (target != GL_TEXTURE_2D) {
        setError(*state, GL_INVALID_ENUM);
        return;
    }
    emscripten_glBindTexture(GL_TEXTURE_2D, texture);
    state->boundTexture = texture;
    if (texture != 0 && state->textures.find(texture) == state->textures.end()) {
        state->textures.emplace(texture, TextureRecord());
    }
}

void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    if (target != GL_TEXTURE_2D) {
        setError(*state, GL_INVALID_ENUM);
        return;
    }
    // GL 1.1's clamp reaches the border colour only through linear filtering between the edge
    // texel and the border; the subset has no border and clamps to the edge.
    if ((pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T) && param == GL_CLAMP) {
        param = GL_CLAMP_TO_EDGE;
    }
    if (pname == GL_TEXTURE_MIN_FILTER && state->boundTexture != 0) {
        state->textures[state->boundTexture].minFilter = param;
    }
    emscripten_glTexParameteri(GL_TEXTURE_2D, pname, param);
}

void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    if (target != GL_TEXTURE_2D) {
        setError(*state, GL_INVALID_ENUM);
        return;
    }
    // GL 1.1 takes power-of-two sides alone; the subset has no border.
    if (level < 0 || level >= maxTextureLevels || border != 0 || !isPowerOfTwo(width) ||
        !isPowerOfTwo(height)) {
        setError(*state, GL_INVALID_VALUE);
        return;
    }
    const GLenum base = baseFormat(internalformat);
    if (base == 0) {
        setError(*state, GL_INVALID_VALUE);
        return;
    }
    // WebGL stores a texture in the format of its data: a conversion between the two is not
    // part of the subset.
    if (base != format) {
        setError(*state, GL_INVALID_OPERATION);
        return;
    }
    emscripten_glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(format), width, height, 0,
                            format, type, pixels);
    // A refused upload leaves the level as it was; its error stays for glGetError.
    const GLenum uploadError = emscripten_glGetError();
    if (uploadError != GL_NO_ERROR) {
        setError(*state, uploadError);
        return;
    }
    if (state->boundTexture != 0) {
        TextureRecord& record = state->textures[state->boundTexture];
        record.levelWidth[level] = width;
        record.levelHeight[level] = height;
    }
}

} // extern "C"
