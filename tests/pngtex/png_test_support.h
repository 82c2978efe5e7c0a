// Helpers of the loader's tests on Linux: a scratch folder per test, one-call loads with the
// show's arguments, fixtures, and (from texture_readback.h) what GL holds of the bound texture.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pngtex/pngtex.h"
#include "tests/pngtex/texture_readback.h"
#include "tests/support/png_fixtures.h"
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

// A load with the arguments the show uses for its cards.
inline GLuint loadCard(const std::string& path) {
    return pngBind(path.c_str(), PNG_BUILDMIPMAPS, PNG_ALPHA, nullptr, GL_CLAMP, GL_NEAREST,
                   GL_NEAREST);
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
