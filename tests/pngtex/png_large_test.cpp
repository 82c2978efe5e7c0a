// Pictures bigger than a texture may be: a card of 4096 x 2048 pixels and one of 16384 x 16384
// load, reduced by point sampling to the largest texture side the loader makes, with the
// picture's average colour, while the process's peak memory stays bounded by the texture.
#include <GL/gl.h>

#include <fstream>
#include <string>

#include "tests/pngtex/png_test_support.h"
#include "tests/support/gl_test.h"

using namespace pngtest;

namespace {

const size_t mebibyte = 1024u * 1024u;

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes; 0 when absent.
size_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    size_t kib = 0;
    while (status >> name) {
        if (name == field) {
            status >> kib;
            return kib * 1024u;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// Sets the process's peak resident size back to its present size.
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// The picture as a function of its pixel position, 8-bit RGB.
using Pattern = void (*)(uint32_t x, uint32_t y, uint8_t rgb[3]);

struct LargeCase {
    const char* name;
    uint32_t width, height;
    // Stored as a 2-bit palette picture (4 colours) when true, else as 8-bit RGB.
    bool palette;
    Pattern pattern;
};

// Four colours in blocks of 1000 x 1500 pixels, so that a sample taken every fourth pixel sees
// the colours in nearly the share the whole picture has them.
const uint8_t blockColours[4][3] = {{250, 10, 10}, {10, 200, 30}, {20, 40, 240}, {200, 200, 200}};
unsigned blockIndex(uint32_t x, uint32_t y) {
    return (x / 1000 + y / 1500) % 4;
}
void blocks(uint32_t x, uint32_t y, uint8_t rgb[3]) {
    const uint8_t* c = blockColours[blockIndex(x, y)];
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
}

void gradients(uint32_t x, uint32_t y, uint8_t rgb[3]) {
    rgb[0] = static_cast<uint8_t>(x >> 4);
    rgb[1] = static_cast<uint8_t>(y >> 3);
    rgb[2] = static_cast<uint8_t>((x + 3 * y) >> 5);
}

bool writeLarge(const std::string& path, const LargeCase& c) {
    FixturePicture p;
    p.width = c.width;
    p.height = c.height;
    if (c.palette) {
        p.colour = fixturePalette;
        p.depth = 2;
        for (const uint8_t* colour : blockColours) {
            p.palette.insert(p.palette.end(), colour, colour + 3);
        }
        return writeRowByRowPng(path, p, [&](uint32_t y, uint8_t* bytes) {
            for (uint32_t x = 0; x < c.width; x += 4) {
                uint8_t packed = 0;
                for (uint32_t i = 0; i < 4; ++i) {
                    packed = static_cast<uint8_t>(packed << 2 | blockIndex(x + i, y));
                }
                bytes[x / 4] = packed;
            }
        });
    }
    p.colour = fixtureRgb;
    p.depth = 8;
    return writeRowByRowPng(path, p, [&](uint32_t y, uint8_t* bytes) {
        for (uint32_t x = 0; x < c.width; ++x) {
            c.pattern(x, y, bytes + 3 * x);
        }
    });
}

// Mean of each colour component over the whole picture, and over the texture's texels.
void pictureMean(const LargeCase& c, double mean[3]) {
    double sum[3] = {0, 0, 0};
    uint8_t rgb[3];
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width; ++x) {
            c.pattern(x, y, rgb);
            for (int i = 0; i < 3; ++i) {
                sum[i] += rgb[i];
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        mean[i] = sum[i] / (static_cast<double>(c.width) * c.height);
    }
}

class PngLargeTest : public GlTest {};

TEST_F(PngLargeTest, BigPicturesAreReducedToTheTextureWithinMemoryOfIt) {
    const LargeCase cases[] = {
        {"4096 x 2048 card", 4096, 2048, false, gradients},
        {"16384 x 16384 picture", 16384, 16384, true, blocks},
    };
    ScratchDir dir;
    const GLint limit = textureLimit();
    ASSERT_GT(limit, 0);
    for (const LargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("large.png");
        ASSERT_TRUE(writeLarge(path, c));
        const uint32_t texWidth = std::min<uint32_t>(c.width, static_cast<uint32_t>(limit));
        const uint32_t texHeight = std::min<uint32_t>(c.height, static_cast<uint32_t>(limit));

        ASSERT_TRUE(resetPeak());
        const size_t before = statusBytes("VmRSS:");
        const GLuint texture = loadCard(path);
        const size_t peak = statusBytes("VmHWM:");
        ASSERT_NE(texture, 0u);
        ASSERT_GT(before, 0u);
        // Level 0 as GL holds it (at most 4 bytes a texel), with room for the levels below,
        // the loader's own copy and one picture row; far below the picture's own 3 bytes a
        // pixel.
        const size_t level0 = static_cast<size_t>(texWidth) * texHeight * 4;
        const size_t bound = 4 * level0 + 64 * mebibyte;
        const size_t pictureBytes = static_cast<size_t>(c.width) * c.height * 3;
        EXPECT_LT(peak - before, bound)
            << "grew by " << (peak - before) / mebibyte << " MiB for a texture of "
            << level0 / mebibyte << " MiB and a picture of " << pictureBytes / mebibyte << " MiB";

        EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), static_cast<GLint>(texWidth));
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), static_cast<GLint>(texHeight));
        const std::vector<uint8_t> texels = levelTexels(0, 3);
        // Every texel is the picture's pixel at its point-sampled place.
        size_t mismatches = 0;
        double sum[3] = {0, 0, 0};
        uint8_t rgb[3];
        for (uint32_t t = 0; t < texHeight; ++t) {
            const uint32_t y =
                static_cast<uint32_t>(static_cast<uint64_t>(t) * c.height / texHeight);
            for (uint32_t u = 0; u < texWidth; ++u) {
                const uint32_t x =
                    static_cast<uint32_t>(static_cast<uint64_t>(u) * c.width / texWidth);
                c.pattern(x, y, rgb);
                const uint8_t* texel = &texels[(static_cast<size_t>(t) * texWidth + u) * 3];
                for (int i = 0; i < 3; ++i) {
                    mismatches += texel[i] != rgb[i];
                    sum[i] += texel[i];
                }
            }
        }
        EXPECT_EQ(mismatches, 0u);
        double mean[3];
        pictureMean(c, mean);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(sum[i] / (static_cast<double>(texWidth) * texHeight), mean[i], 1.0)
                << "component " << i;
        }
    }
}

} // namespace
