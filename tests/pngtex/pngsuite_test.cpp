// The loader over the PNG conformance pictures (../shared/pngsuite from the project's root;
// required in CI): every sound picture gives the size and texels of libpng's own
// 8-bit decode, every corrupt one (x*.png) gives 0, and none crashes.
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

#include "tests/pngtex/png_test_support.h"
#include "tests/pngtex/pngsuite_folder.h"
#include "tests/support/gl_test.h"

using namespace pngtest;

namespace {

class PngSuiteTest : public GlTest {};

std::vector<std::filesystem::path> suitePictures() {
    std::vector<std::filesystem::path> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(suiteFolder)) {
        if (entry.path().extension() == ".png") {
            pictures.push_back(entry.path());
        }
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

uint32_t powerOfTwoAtLeast(uint32_t side) {
    uint32_t p = 1;
    while (p < side) {
        p <<= 1;
    }
    return p;
}

// Level 0 as the reference's pixels point-sampled to the texture's size.
std::vector<uint8_t> expectedLevel0(const ReferencePicture& ref, uint32_t width, uint32_t height) {
    std::vector<uint8_t> texels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at =
                (static_cast<size_t>(y * ref.height / height) * ref.width + x * ref.width / width) *
                ref.channels;
            texels.insert(texels.end(), ref.pixels.begin() + at,
                          ref.pixels.begin() + at + ref.channels);
        }
    }
    return texels;
}

TEST_F(PngSuiteTest, SoundPicturesMatchLibpngAndCorruptOnesGiveZero) {
    if (!suitePresent()) {
        ASSERT_FALSE(suiteRequired()) << suiteMissing() << " (CI=true: they must be there)";
        GTEST_SKIP() << suiteMissing();
    }
    int sound = 0, corrupt = 0;
    for (const std::filesystem::path& path : suitePictures()) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        ::testing::internal::CaptureStderr();
        if (name[0] == 'x') {
            EXPECT_EQ(loadCard(path.string()), 0u);
            ::testing::internal::GetCapturedStderr();
            ++corrupt;
            continue;
        }
        ReferencePicture ref;
        ASSERT_TRUE(decodeReferencePng(path.string(), ref));
        // A display gamma that matches the picture's own, so that no correction is made and
        // the texels are comparable with the uncorrected reference.
        char viewing[32];
        std::snprintf(viewing, sizeof viewing, "%.17g",
                      2.2 * (ref.gamma > 0 ? ref.gamma : 1 / 2.2));
        EnvScope env("VIEWING_GAMMA", viewing);
        const GLuint texture = loadCard(path.string());
        ::testing::internal::GetCapturedStderr();
        ASSERT_NE(texture, 0u);
        const uint32_t width = powerOfTwoAtLeast(ref.width);
        const uint32_t height = powerOfTwoAtLeast(ref.height);
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), static_cast<GLint>(width));
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), static_cast<GLint>(height));
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_ALPHA_SIZE), ref.channels == 4 ? 8 : 0);
        EXPECT_EQ(levelTexels(0, ref.channels), expectedLevel0(ref, width, height));
        ++sound;
    }
    EXPECT_GT(sound, 0);
    EXPECT_GT(corrupt, 0);
}

} // namespace
