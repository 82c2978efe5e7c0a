// What GL holds of the bound texture, and the loader's "VIEWING_GAMMA", for the loader's tests
// on every platform the tests are built for.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace pngtest {

// The loader's own cap on a texture side, below GL's largest.
const GLint loaderSideCap = 4096;

// The largest side a loaded texture may have: GL's limit, held to the loader's cap.
inline GLint textureLimit() {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    return limit < loaderSideCap ? limit : loaderSideCap;
}

inline GLint boundTexture() {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return bound;
}

inline GLint levelParameter(GLint level, GLenum name) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

// Levels of the bound texture that hold an image.
inline int levelCount() {
    int levels = 0;
    while (levels < 32 && levelParameter(levels, GL_TEXTURE_WIDTH) > 0) {
        ++levels;
    }
    return levels;
}

// One level of the bound texture as 8-bit RGB (channels 3) or RGBA (4), row t = 0 first; the
// pack alignment is left as it was.
inline std::vector<uint8_t> levelTexels(GLint level, int channels) {
    const GLint width = levelParameter(level, GL_TEXTURE_WIDTH);
    const GLint height = levelParameter(level, GL_TEXTURE_HEIGHT);
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * channels);
    GLint pack = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, channels == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                  texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    return texels;
}

// Sets "VIEWING_GAMMA" to value; an empty value removes it.
inline void setViewingGamma(const char* value) {
#ifdef _WIN32
    _putenv_s("VIEWING_GAMMA", value);
#else
    if (value[0] == '\0') {
        unsetenv("VIEWING_GAMMA");
    } else {
        setenv("VIEWING_GAMMA", value, 1);
    }
#endif
}

} // namespace pngtest
