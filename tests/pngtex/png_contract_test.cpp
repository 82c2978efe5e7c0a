// The loader's contract on whichever platform the test is built for, with pictures written by
// the project's byte-by-byte writer (stored deflate, no library): sizes and levels, texels with
// and without alpha and top row first, averaging, pixel-store state, the information record,
// and the refusals with their lines on standard error.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/pngtex/pngtex.h"
#include "tests/pngtex/texel_sums.h"
#include "tests/pngtex/texture_readback.h"
#include "tests/support/gl_test.h"
#include "tools/files/png_file.h"

using namespace pngtest;

namespace {

struct Picture {
    uint32_t width;
    uint32_t height;
    int colourType;
    std::vector<uint8_t> samples; // 8-bit, rows top first, no filter bytes
    double gamma = 0.0;           // a gAMA chunk when above 0
};

int samplesPerPixel(int colourType) {
    return colourType == pngRgba        ? 4
           : colourType == pngRgb       ? 3
           : colourType == pngGreyAlpha ? 2
                                        : 1;
}

// The PNG file of picture; claimWidth and claimHeight, when not 0, are the size the header
// claims instead.
std::vector<uint8_t> pngBytes(const Picture& p, uint32_t claimWidth = 0, uint32_t claimHeight = 0) {
    std::vector<uint8_t> out;
    startPng(out, claimWidth != 0 ? claimWidth : p.width, claimHeight != 0 ? claimHeight : p.height,
             p.colourType);
    if (p.gamma > 0) {
        std::vector<uint8_t> gamma;
        putPngBigEndian(gamma, static_cast<uint32_t>(std::lround(p.gamma * 100000)));
        putPngChunk(out, "gAMA", gamma);
    }
    std::vector<uint8_t> raw;
    const size_t rowBytes = static_cast<size_t>(p.width) * samplesPerPixel(p.colourType);
    for (uint32_t y = 0; y < p.height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), p.samples.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                   p.samples.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
    }
    finishPng(out, storedZlib(raw));
    return out;
}

std::vector<uint8_t> ramp(size_t count) {
    std::vector<uint8_t> v(count);
    for (size_t i = 0; i < count; ++i) {
        v[i] = static_cast<uint8_t>(i * 7 % 256);
    }
    return v;
}

class PngContractTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        static std::atomic<int> serial{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = std::filesystem::temp_directory_path() /
              ("lf-png-contract-" + std::to_string(stamp) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(dir);
        setViewingGamma("");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        GlTest::TearDown();
    }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // A load with the show's arguments; the lines written on standard error go to lines.
    GLuint load(const std::string& path, std::vector<std::string>& lines, pngInfo* info = nullptr) {
        ::testing::internal::CaptureStderr();
        const GLuint texture = pngBind(path.c_str(), PNG_BUILDMIPMAPS, PNG_ALPHA, info, GL_CLAMP,
                                       GL_NEAREST, GL_NEAREST);
        lines = splitLines(::testing::internal::GetCapturedStderr());
        return texture;
    }

    std::filesystem::path dir;
};

struct SizeCase {
    uint32_t width, height;
    GLint texWidth, texHeight;
    int levels;
};

TEST_F(PngContractTest, SidesBecomePowersOfTwoWithEveryLevelDownToOne) {
    const GLint limit = textureLimit();
    ASSERT_GT(limit, 0);
    const SizeCase cases[] = {
        {300, 200, 512, 256, 10},
        {256, 256, 256, 256, 9},
        {1, 1, 1, 1, 1},
        {3, 5, 4, 8, 4},
        // Wider than a texture may be: reduced to the limit in that side only.
        {static_cast<uint32_t>(limit) + 1, 2, limit, 2, static_cast<int>(std::log2(limit)) + 1},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const Picture p = {c.width, c.height, pngRgb, ramp(size_t{c.width} * c.height * 3)};
        std::vector<std::string> lines;
        pngInfo info = {};
        const GLuint texture = load(write("size.png", pngBytes(p)), lines, &info);
        ASSERT_NE(texture, 0u);
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(boundTexture(), static_cast<GLint>(texture));
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), c.texWidth);
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), c.texHeight);
        ASSERT_EQ(levelCount(), c.levels);
        EXPECT_EQ(levelParameter(c.levels - 1, GL_TEXTURE_WIDTH), 1);
        EXPECT_EQ(levelParameter(c.levels - 1, GL_TEXTURE_HEIGHT), 1);
        // Point-sampled to the texture's size, no filtering.
        EXPECT_EQ(levelTexels(0, 3),
                  levelZeroTexels(p.samples, c.width, c.height, 3, static_cast<uint32_t>(limit)));
        EXPECT_EQ(info.Width, c.width);
        EXPECT_EQ(info.Height, c.height);
        EXPECT_EQ(info.Depth, 8u);
        EXPECT_EQ(info.Alpha, 0u);
        GLint wrapS = 0, wrapT = 0, minFilter = 0, magFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(wrapS, GL_CLAMP);
        EXPECT_EQ(wrapT, GL_CLAMP);
        EXPECT_EQ(minFilter, GL_NEAREST);
        EXPECT_EQ(magFilter, GL_NEAREST);
    }
}

TEST_F(PngContractTest, TexelsKeepAlphaTopRowFirstAndLevelsAverage) {
    // 2 x 2 RGBA: the top row first, alpha as stored; level 1 the rounded mean.
    const Picture rgba = {
        2, 2, pngRgba, {10, 20, 30, 0, 11, 21, 31, 255, 200, 100, 50, 128, 201, 101, 51, 1}};
    std::vector<std::string> lines;
    pngInfo info = {};
    ASSERT_NE(load(write("rgba.png", pngBytes(rgba)), lines, &info), 0u);
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_ALPHA_SIZE), 8);
    EXPECT_EQ(levelTexels(0, 4), rgba.samples);
    EXPECT_EQ(levelTexels(1, 4), (std::vector<uint8_t>{106, 61, 41, 96}));
    EXPECT_EQ(info.Alpha, 8u);
    // Grey with alpha becomes RGBA with equal red, green and blue; grey alone RGB.
    const Picture greyAlpha = {2, 1, pngGreyAlpha, {40, 7, 90, 250}};
    ASSERT_NE(load(write("ga.png", pngBytes(greyAlpha)), lines), 0u);
    EXPECT_EQ(levelTexels(0, 4), (std::vector<uint8_t>{40, 40, 40, 7, 90, 90, 90, 250}));
    const Picture grey = {1, 2, pngGrey, {3, 250}};
    ASSERT_NE(load(write("g.png", pngBytes(grey)), lines), 0u);
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_ALPHA_SIZE), 0);
    EXPECT_EQ(levelTexels(0, 3), (std::vector<uint8_t>{3, 3, 3, 250, 250, 250}));
}

TEST_F(PngContractTest, GammaFromTheFileAndFromViewingGamma) {
    const Picture plain = {1, 1, pngGrey, {64}};
    Picture marked = plain;
    marked.gamma = 1.0; // linear: corrected by 1 / 2.2
    std::vector<std::string> lines;
    const std::string plainPath = write("plain.png", pngBytes(plain));
    const std::string markedPath = write("marked.png", pngBytes(marked));
    const auto corrected = [](double v, double exponent) {
        return static_cast<uint8_t>(std::floor(255.0 * std::pow(v / 255.0, exponent) + 0.5));
    };
    ASSERT_NE(load(plainPath, lines), 0u);
    EXPECT_EQ(levelTexels(0, 3)[0], 64); // no chunk, no VIEWING_GAMMA: as stored
    ASSERT_NE(load(markedPath, lines), 0u);
    EXPECT_EQ(levelTexels(0, 3)[0], corrected(64, 1 / 2.2));
    setViewingGamma("2.2"); // display gamma 1: the linear picture as stored, the plain one not
    ASSERT_NE(load(markedPath, lines), 0u);
    EXPECT_EQ(levelTexels(0, 3)[0], 64);
    ASSERT_NE(load(plainPath, lines), 0u);
    EXPECT_EQ(levelTexels(0, 3)[0], corrected(64, 2.2));
    setViewingGamma("not a number"); // ignored
    ASSERT_NE(load(plainPath, lines), 0u);
    EXPECT_EQ(levelTexels(0, 3)[0], 64);
}

std::vector<uint8_t> sequence(size_t count) {
    std::vector<uint8_t> v(count);
    for (size_t i = 0; i < count; ++i) {
        v[i] = static_cast<uint8_t>(i);
    }
    return v;
}

struct PixelStoreCase {
    const char* name;
    GLint pack, unpack;
    Picture picture;
    GLint level;
    std::vector<uint8_t> texels; // of that level
};

// A case built in a call of its own: GCC 12 at -O3 takes the members of a case braced in
// place inside an array for possibly uninitialized on the array's clean-up path.
PixelStoreCase pixelStoreCase(const char* name, GLint pack, GLint unpack, Picture picture,
                              GLint level, std::vector<uint8_t> texels) {
    return {name, pack, unpack, std::move(picture), level, std::move(texels)};
}

TEST_F(PngContractTest, PixelStoreAlignmentsAreRestoredAndUnusedByTheUpload) {
    const PixelStoreCase cases[] = {
        // Rows of 9 bytes, not a multiple of either alignment, arrive whole.
        pixelStoreCase("3 x 3, level 0", 2, 8, {3, 3, pngRgb, ramp(27)}, 0,
                       levelZeroTexels(ramp(27), 3, 3, 3, 1u << 30)),
        // Level 1 (2 x 2, rows of 6 bytes) comes up unskewed: texel (0, 1) averages rows 2
        // and 3.
        pixelStoreCase("4 x 4, level 1", 4, 8, {4, 4, pngRgb, sequence(48)}, 1,
                       {8, 9, 10, 14, 15, 16, 32, 33, 34, 38, 39, 40}),
    };
    for (const PixelStoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        glPixelStorei(GL_PACK_ALIGNMENT, c.pack);
        glPixelStorei(GL_UNPACK_ALIGNMENT, c.unpack);
        std::vector<std::string> lines;
        ASSERT_NE(load(write("align.png", pngBytes(c.picture)), lines), 0u);
        GLint pack = 0, unpack = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
        EXPECT_EQ(pack, c.pack);
        EXPECT_EQ(unpack, c.unpack);
        EXPECT_EQ(levelTexels(c.level, 3), c.texels);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

struct RefusalCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> lines; // exactly these on standard error
};

TEST_F(PngContractTest, RefusalsGiveZeroLeaveTheNewTextureBoundAndWriteLibpngsLines) {
    const Picture small = {4, 4, pngRgb, ramp(48)};
    const std::vector<uint8_t> sound = pngBytes(small);
    std::vector<uint8_t> cut(sound.begin(),
                             sound.begin() + static_cast<std::ptrdiff_t>(sound.size() - 30));
    std::vector<uint8_t> badCrc = sound;
    badCrc[8 + 8 + 13] ^= 1; // the header's checksum
    const RefusalCase cases[] = {
        {"notPng", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, {}},
        {"tooBig",
         pngBytes(small, 20000, 20000),
         {"libpng error: Image exceeds the picture size limit"}},
        {"tooWide",
         pngBytes(small, 1000001, 1),
         {"libpng warning: Image width exceeds user limit in IHDR",
          "libpng error: Invalid IHDR data"}},
        {"cut", cut, {"libpng error: Read Error"}},
        {"headerChecksum", badCrc, {"libpng error: IHDR: CRC error"}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        pngInfo info = {77, 77, 77, 77};
        EXPECT_EQ(load(write(std::string(c.name) + ".png", c.bytes), lines, &info), 0u);
        EXPECT_EQ(lines, c.lines);
        EXPECT_NE(boundTexture(), 0);
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), 0);
        EXPECT_EQ(info.Width, 77u);
    }
    std::vector<std::string> lines;
    EXPECT_EQ(load((dir / "missing.png").string(), lines), 0u);
    EXPECT_TRUE(lines.empty());
}

} // namespace
