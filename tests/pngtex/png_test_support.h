// Helpers of the loader's tests: a scratch folder per test, one-call loads with the show's
// arguments, and what GL holds of the bound texture.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/png_fixtures.h"
#include "platform/pngtex/pngtex.h"
#include "tests/support/processes.h"

namespace pngtest {

// A fresh folder under the system's temporary folder, removed by its destructor.
struct ScratchDir {
    std::filesystem::path path = makeScratchDir("lf-png");
    ~ScratchDir() {
        removeTree(path.string());
    }
    std::string file(const std::string& name) const {
        return (path / name).string();
    }
};

// The loader's own cap on a texture side, below GL's largest.
const GLint loaderSideCap = 4096;

// The largest side a loaded texture may have: GL's limit, held to the loader's cap.
inline GLint textureLimit() {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    return limit < loaderSideCap ? limit : loaderSideCap;
}

// A load with the arguments the show uses for its cards.
inline GLuint loadCard(const std::string& path) {
    return pngBind(path.c_str(), PNG_BUILDMIPMAPS, PNG_ALPHA, nullptr, GL_CLAMP, GL_NEAREST,
                   GL_NEAREST);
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

// One level of the bound texture as 8-bit RGB (channels 3) or RGBA (4), row t = 0 first.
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

inline FixturePicture picture(uint32_t width, uint32_t height, FixtureColour colour, int depth,
                              std::vector<uint16_t> samples) {
    FixturePicture p;
    p.width = width;
    p.height = height;
    p.colour = colour;
    p.depth = depth;
    p.samples = std::move(samples);
    return p;
}

// Sets or clears an environment variable for one scope, restoring what was there.
struct EnvScope {
    std::string name;
    bool had = false;
    std::string old;
    EnvScope(const char* n, const char* value) : name(n) {
        if (const char* v = std::getenv(n)) {
            had = true;
            old = v;
        }
        if (value) {
            setenv(n, value, 1);
        } else {
            unsetenv(n);
        }
    }
    ~EnvScope() {
        if (had) {
            setenv(name.c_str(), old.c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
};

} // namespace pngtest
