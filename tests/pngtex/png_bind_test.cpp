// The PNG-to-texture loader over libpng, read back from a real GL context: resizing, texels of
// every colour type and depth, mipmap averaging, gamma, failures and the information record.
// (Sizes, levels and pixel-store state are in the contract test, which runs on every platform.)
#include <GL/gl.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "tests/pngtex/png_test_support.h"
#include "tests/support/gl_test.h"

using namespace pngtest;

namespace {

// Googletest builds a new fixture object for each test, so dir is constructed afresh each time and
// file names need to differ only within one test.
class PngBindTest : public GlTest {
  protected:
    ScratchDir dir;

    // A failed write is recorded without stopping the test and the path is returned anyway, so
    // callers can nest this inside loadCard; their own check on the load then ends the test.
    std::string write(const std::string& name, const FixturePicture& p) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(writeFixturePng(path, p)) << path;
        return path;
    }
};

// The modulus must not be 0, and above 65536 the cast would drop high bits. It also has to suit
// the sample depth: 251 or 256 for 8-bit pictures, 65536 for 16-bit ones.
std::vector<uint16_t> ramp(size_t count, unsigned modulo) {
    std::vector<uint16_t> v(count);
    for (size_t i = 0; i < count; ++i) {
        v[i] = static_cast<uint16_t>(i % modulo);
    }
    return v;
}

TEST_F(PngBindTest, ResizingTakesSourcePixelsWithoutFiltering) {
    // 3 x 2 becomes 4 x 2: columns 0, 0, 1, 2 of the picture; an average would make new values.
    const std::string path = write(
        "resize.png", picture(3, 2, fixtureRgb, 8,
                              {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_NE(loadCard(path), 0u);
    // Texel x comes from column x * 3 / 4 in whole numbers, so x = 1 gives 0 and x = 3 gives 2.
    // The height is already a power of two, so both rows stay as they are.
    const std::vector<uint8_t> expected = {10, 20, 30, 10, 20, 30, 40, 50, 60, 70, 80, 90,
                                           1,  2,  3,  1,  2,  3,  4,  5,  6,  7,  8,  9};
    EXPECT_EQ(levelTexels(0, 3), expected);

    // Clamped at the size limit: texel x takes picture pixel x * (limit + 1) / limit.
    const GLint limit = textureLimit();
    const uint32_t wide = static_cast<uint32_t>(limit) + 1;
    // Values repeat every 251 pixels, a period that does not divide a power of two, and neighbours
    // differ, so a read that is off by one column shows up as a mismatch.
    ASSERT_NE(loadCard(write("wide.png", picture(wide, 1, fixtureGrey, 8, ramp(wide, 251)))), 0u);
    const std::vector<uint8_t> texels = levelTexels(0, 3);
    ASSERT_EQ(texels.size(), static_cast<size_t>(limit) * 3);
    int mismatches = 0;
    for (GLint x = 0; x < limit; ++x) {
        // With one pixel too many this comes to x itself: for a limit of 4, x = 3 gives 3 * 5 / 4
        // = 3, and the last picture pixel is never taken. The product is formed in 64 bits because
        // limit * (limit + 1) can pass 32 bits.
        const uint64_t source = static_cast<uint64_t>(x) * wide / static_cast<uint64_t>(limit);
        // Mismatches are counted, not reported one by one, so a wrong scale gives one failure line
        // instead of thousands. Red alone is compared, since a grey picture repeats its value in
        // all three channels.
        mismatches += texels[3 * x] != source % 251;
    }
    EXPECT_EQ(mismatches, 0);
}

// The format does double duty: it is the internal format expected of level 0, and it decides
// whether the texels are read back with three or four channels.
struct TexelCase {
    const char* name;
    FixturePicture picture;
    GLenum format;
    std::vector<uint8_t> level0;
};

FixturePicture paletteWithTransparency() {
    // The samples are palette indices, so the four pixels are entries 0, 1, 2 and 1. Alpha is
    // given for the first two entries only; PNG lets tRNS be shorter than the palette and treats
    // the rest as opaque.
    FixturePicture p = picture(2, 2, fixturePalette, 8, {0, 1, 2, 1});
    p.palette = {255, 0, 0, 0, 128, 255, 9, 8, 7};
    // Entry 0 fully transparent: the palette's colours alone reach the texture.
    p.paletteAlpha = {0, 128};
    return p;
}

TEST_F(PngBindTest, EveryColourTypeReachesTheTextureTopRowFirst) {
    // Four-bit samples are scaled by 17, so 5 becomes 85 and 15 becomes 255. Sixteen-bit samples
    // are cut, not rounded: 0x00ff must give 0x00, where rounding would give 0x01.
    const TexelCase cases[] = {
        {"grey 8-bit",
         picture(2, 2, fixtureGrey, 8, {0, 85, 170, 255}),
         GL_RGB,
         {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
        {"grey 4-bit scaled to 8",
         picture(2, 2, fixtureGrey, 4, {0, 5, 10, 15}),
         GL_RGB,
         {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
        {"grey and alpha",
         picture(2, 2, fixtureGreyAlpha, 8, {10, 20, 30, 40, 50, 60, 70, 80}),
         GL_RGBA,
         {10, 10, 10, 20, 30, 30, 30, 40, 50, 50, 50, 60, 70, 70, 70, 80}},
        {"palette with tRNS",
         paletteWithTransparency(),
         GL_RGB,
         {255, 0, 0, 0, 128, 255, 9, 8, 7, 0, 128, 255}},
        {"RGB",
         picture(2, 2, fixtureRgb, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         GL_RGB,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"RGBA",
         picture(2, 2, fixtureRgba, 8, {1, 2, 3, 0, 5, 6, 7, 64, 9, 10, 11, 128, 13, 14, 15, 255}),
         GL_RGBA,
         {1, 2, 3, 0, 5, 6, 7, 64, 9, 10, 11, 128, 13, 14, 15, 255}},
        {"RGB 16-bit keeps the high byte",
         picture(1, 2, fixtureRgb, 16, {0x1234, 0xabff, 0x00ff, 0xff00, 0x8080, 0x0101}),
         GL_RGB,
         {0x12, 0xab, 0x00, 0xff, 0x80, 0x01}},
    };
    for (const TexelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is overwritten for each case, so a load has to follow its own write before
        // the next case begins.
        ASSERT_NE(loadCard(write("texels.png", c.picture)), 0u);
        const int channels = c.format == GL_RGBA ? 4 : 3;
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(c.format));
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_ALPHA_SIZE), channels == 4 ? 8 : 0);
        EXPECT_EQ(levelTexels(0, channels), c.level0);
    }
}

struct MipmapCase {
    const char* name;
    FixturePicture picture;
    std::vector<std::vector<uint8_t>> levels;
};

// Halves round up, and each level is made from the already rounded one above. In the RGB case red
// goes 0, 3, 100, 101 to 2, 101 and then 51.5 -> 52, whereas a direct mean of the four would be
// 51. Colour is not weighted by alpha: texels with alpha 0 count in full.
TEST_F(PngBindTest, EachLevelIsTheRoundedMeanOfTheOneAbove) {
    const MipmapCase cases[] = {
        {"4 x 2 grey and alpha",
         picture(4, 2, fixtureGreyAlpha, 8,
                 {0, 255, 1, 255, 100, 0, 200, 3, 1, 255, 1, 254, 50, 0, 51, 0}),
         {{0, 0, 0, 255, 1, 1, 1, 255, 100, 100, 100, 0, 200, 200, 200, 3,
           1, 1, 1, 255, 1, 1, 1, 254, 50,  50,  50,  0, 51,  51,  51,  0},
          // (0+1+1+1)/4 = 0.75 -> 1, alpha 1019/4 -> 255; (100+200+50+51)/4 = 100.25 -> 100.
          {1, 1, 1, 255, 100, 100, 100, 1},
          // (1+100)/2 = 50.5 -> 51, (255+1)/2 = 128.
          {51, 51, 51, 128}}},
        {"1 x 4 RGB averages pairs of rows",
         picture(1, 4, fixtureRgb, 8, {0, 10, 255, 3, 20, 255, 100, 30, 0, 101, 41, 0}),
         {{0, 10, 255, 3, 20, 255, 100, 30, 0, 101, 41, 0},
          {2, 15, 255, 101, 36, 0},
          {52, 26, 128}}},
    };
    for (const MipmapCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(loadCard(write("mipmap.png", c.picture)), 0u);
        const int channels = c.picture.colour == fixtureGreyAlpha ? 4 : 3;
        // This must stop the test on a difference, because the loop below reads back as many
        // levels as the case lists.
        ASSERT_EQ(levelCount(), static_cast<int>(c.levels.size()));
        for (size_t level = 0; level < c.levels.size(); ++level) {
            EXPECT_EQ(levelTexels(static_cast<GLint>(level), channels), c.levels[level])
                << "level " << level;
        }
    }
}

// The exponents follow 1 / (file gamma * 2.2 / viewing gamma), taking 1/2.2 for a missing chunk
// and 1 for an unset or ignored viewing gamma. A chunk of 2.5 gives 1 / (2.5 * 2.2) = 1 / 5.5; no
// chunk with a viewing gamma of 1.1 gives 1 / (0.4545 * 2) = 1.1.
struct GammaCase {
    const char* name;
    double fileGamma;         // 0: no gAMA chunk
    const char* viewingGamma; // nullptr: unset
    double exponent;          // expected out = 255 * (in / 255) ^ exponent
};

TEST_F(PngBindTest, GammaIsCorrectedToTheDisplayOnlyWhenItMatters) {
    const GammaCase cases[] = {
        {"no chunk, unset: stored values", 0.0, nullptr, 1.0},
        {"chunk of 1/2.2, unset: stored values", 0.45455, nullptr, 1.0},
        {"linear picture on a 2.2 display", 1.0, nullptr, 1.0 / 2.2},
        {"linear picture, viewing gamma 2.2", 1.0, "2.2", 1.0},
        {"no chunk, viewing gamma 2.2", 0.0, "2.2", 2.2},
        {"no chunk, viewing gamma 1.1", 0.0, "1.1", 1.1},
        {"no chunk, viewing gamma 1.04 is within the tolerance", 0.0, "1.04", 1.0},
        {"chunk of 2.5", 2.5, nullptr, 1.0 / 5.5},
        {"viewing gamma 0 is ignored", 1.0, "0", 1.0 / 2.2},
        {"negative viewing gamma is ignored", 1.0, "-2", 1.0 / 2.2},
        {"infinite viewing gamma is ignored", 1.0, "inf", 1.0 / 2.2},
        {"not-a-number viewing gamma is ignored", 1.0, "nan", 1.0 / 2.2},
        {"text is ignored", 1.0, "bright", 1.0 / 2.2},
        {"trailing text is ignored", 1.0, "2.2x", 1.0 / 2.2},
        {"empty is ignored", 1.0, "", 1.0 / 2.2},
    };
    // 0 and 255 stay put under any exponent, so the values between them carry the test. At 128 an
    // exponent of 1.04 would give about 124.5, far enough from 128 to tell whether the tolerance
    // was applied.
    const std::vector<uint16_t> grey = {0, 1, 30, 64, 90, 128, 200, 255};
    for (const GammaCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixturePicture p = picture(8, 1, fixtureGrey, 8, grey);
        p.gamma = c.fileGamma;
        const std::string path = write("gamma.png", p);
        // This has to stand before the load it is meant to affect, and it is declared inside the
        // loop so that each case has its own setting.
        EnvScope env("VIEWING_GAMMA", c.viewingGamma);
        ASSERT_NE(loadCard(path), 0u);
        const std::vector<uint8_t> texels = levelTexels(0, 3);
        for (size_t i = 0; i < grey.size(); ++i) {
            const double expected = 255.0 * std::pow(grey[i] / 255.0, c.exponent);
            EXPECT_NEAR(texels[3 * i], expected, 1.0) << "stored value " << grey[i];
        }
    }
}

// Colour and alpha start from the same 64, so a correction wrongly applied to alpha would show:
// red rises to about 136 while alpha must still be exactly 64.
TEST_F(PngBindTest, GammaLeavesAlphaAlone) {
    FixturePicture p = picture(1, 1, fixtureRgba, 8, {64, 64, 64, 64});
    p.gamma = 1.0;
    ASSERT_NE(loadCard(write("alpha.png", p)), 0u);
    const std::vector<uint8_t> texel = levelTexels(0, 4);
    EXPECT_NEAR(texel[0], 255.0 * std::pow(64 / 255.0, 1.0 / 2.2), 1.0);
    EXPECT_EQ(texel[3], 64);
}

// A file that cannot be opened gives an empty vector, not an error. The callers notice through
// their size check or through chunkData returning 0.
std::vector<char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::vector<char>& bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a load can open it.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Offset of the first byte of chunk type's data, or 0.
size_t chunkData(const std::vector<char>& bytes, const char* type) {
    // Chunks start after the 8-byte signature, each with a 4-byte length and a 4-byte type before
    // its data. Data therefore never starts below offset 16, which leaves 0 free to mean not
    // found.
    for (size_t at = 8; at + 8 <= bytes.size();) {
        // The length is big-endian. Each byte goes through uint8_t first, since a negative char
        // would spread its sign bits over the higher bytes.
        const uint32_t length =
            (static_cast<uint8_t>(bytes[at]) << 24) | (static_cast<uint8_t>(bytes[at + 1]) << 16) |
            (static_cast<uint8_t>(bytes[at + 2]) << 8) | static_cast<uint8_t>(bytes[at + 3]);
        if (std::string(&bytes[at + 4], 4) == type) {
            return at + 8;
        }
        // The 12 covers length, type and checksum. From IHDR at 8, with 13 bytes of data, the next
        // chunk is at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return 0;
}

// Standard error holds libpng warning lines, if any, and ends with one libpng error line.
bool endsWithLibpngError(const std::string& err) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < err.size();) {
        const size_t end = err.find('\n', at);
        if (end == std::string::npos) {
            return false;
        }
        lines.push_back(err.substr(at, end - at));
        at = end + 1;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Empty output fails here too.
    if (lines.empty() || lines.back().rfind("libpng error: ", 0) != 0) {
        return false;
    }
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("libpng warning: ", 0) != 0) {
            return false;
        }
    }
    return true;
}

struct FailureCase {
    const char* name;
    std::string path;
    // When false, standard error must be completely empty, not merely free of an error line.
    bool libpngLine;
};

TEST_F(PngBindTest, FailuresGiveZeroAndLeaveTheNewTextureBoundWithoutAPicture) {
    const std::string good =
        write("good.png", picture(16, 16, fixtureRgb, 8, ramp(16 * 16 * 3, 256)));
    const std::vector<char> bytes = readBytes(good);
    // The cuts below take the first 5 bytes and the first half, so the file must be long enough
    // for both to be real truncations.
    ASSERT_GT(bytes.size(), 100u);

    writeBytes(dir.file("text.png"), std::vector<char>(bytes.size(), 'x'));
    writeBytes(dir.file("short.png"), std::vector<char>(bytes.begin(), bytes.begin() + 5));
    writeBytes(dir.file("truncated.png"),
               std::vector<char>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    std::vector<char> damaged = bytes;
    const size_t idat = chunkData(bytes, "IDAT");
    ASSERT_NE(idat, 0u);
    // The fifth data byte lies past the two-byte zlib header, inside the compressed stream. The
    // chunk's checksum is left as it was and no longer matches.
    damaged[idat + 4] ^= 0x55;
    writeBytes(dir.file("damaged.png"), damaged);
    ASSERT_TRUE(writeClaimingPng(dir.file("claims-30000.png"), 30000, 30000));
    // 16385 * 16384 is 268451840, which is 16384 above 256 Mi (268435456), while both sides stay
    // far below 1000000. The next file does the opposite: few pixels, but one side too long.
    ASSERT_TRUE(writeClaimingPng(dir.file("claims-16385x16384.png"), 16385, 16384));
    ASSERT_TRUE(writeClaimingPng(dir.file("claims-1000001.png"), 1000001, 1));
    ASSERT_TRUE(writeClaimingPng(dir.file("claims-1x1.png"), 1, 1));

    const FailureCase cases[] = {
        {"missing file", dir.file("absent.png"), false},
        {"not a PNG", dir.file("text.png"), false},
        {"shorter than the signature", dir.file("short.png"), false},
        {"truncated", dir.file("truncated.png"), true},
        {"damaged image data", dir.file("damaged.png"), true},
        {"claims 30000 x 30000", dir.file("claims-30000.png"), true},
        {"claims one pixel column more than 256 Mi pixels", dir.file("claims-16385x16384.png"),
         true},
        {"claims a side of 1000001", dir.file("claims-1000001.png"), true},
        {"a folder", dir.path.string(), false},
    };
    GLint previous = 0;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        const GLuint texture = loadCard(c.path);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(texture, 0u);
        const GLint bound = boundTexture();
        // This relies on texture names rising from load to load. An unchanged name would mean that
        // no new object was bound.
        EXPECT_GT(bound, previous) << "a new texture object is generated and stays bound";
        previous = bound;
        GLint wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        // A new texture starts with GL_REPEAT, so GL_CLAMP shows that the parameters were set even
        // though the load failed.
        EXPECT_EQ(wrap, GL_CLAMP);
        // A width of 0 means that level 0 was never given an image.
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), 0);
        if (c.libpngLine) {
            EXPECT_TRUE(endsWithLibpngError(err)) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
    // The claimed-size pictures are refused for their size, not for being short: the same
    // file with an honest 1 x 1 header loads.
    ASSERT_NE(loadCard(dir.file("claims-1x1.png")), 0u);
}

TEST_F(PngBindTest, AFlawPassedOverIsWarnedAboutAndTheLoadSucceeds) {
    FixturePicture p = picture(2, 1, fixtureGrey, 8, {7, 9});
    // The gamma makes the writer add the chunk that is damaged below. Had it been honoured, the
    // stored 7 would come out near 50, so the texels at the end tell whether it was dropped.
    p.gamma = 1.0;
    std::vector<char> bytes = readBytes(write("flawed.png", p));
    const size_t gama = chunkData(bytes, "gAMA");
    ASSERT_NE(gama, 0u);
    // The data of gAMA is 4 bytes long, so offset 4 is the first byte of its checksum. The chunk
    // is ancillary, which lets libpng warn and go on where a critical chunk would end the load.
    bytes[gama + 4] ^= 0x01; // the chunk's checksum no longer matches
    writeBytes(dir.file("flawed.png"), bytes);
    ::testing::internal::CaptureStderr();
    const GLuint texture = loadCard(dir.file("flawed.png"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(texture, 0u);
    EXPECT_EQ(err.rfind("libpng warning: ", 0), 0u) << err;
    EXPECT_EQ(err.find("libpng error"), std::string::npos) << err;
    // The discarded chunk leaves the stored values uncorrected.
    EXPECT_EQ(levelTexels(0, 3), (std::vector<uint8_t>{7, 7, 7, 9, 9, 9}));
}

TEST_F(PngBindTest, InfoReceivesThePicturesOwnFigures) {
    pngInfo info = {0, 0, 0, 0};
    // Neither side is a power of two and the samples are 16-bit, so the record can match only if
    // it describes the file and not the resized 8-bit texture. The ramp holds 3 * 5 pixels of two
    // samples, grey and alpha.
    const std::string path =
        write("info.png", picture(3, 5, fixtureGreyAlpha, 16, ramp(3 * 5 * 2, 65536)));
    ASSERT_NE(
        pngBind(path.c_str(), PNG_BUILDMIPMAPS, PNG_ALPHA, &info, GL_CLAMP, GL_NEAREST, GL_NEAREST),
        0u);
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.Height, 5u);
    EXPECT_EQ(info.Depth, 16u);
    EXPECT_EQ(info.Alpha, 16u);
}

} // namespace
