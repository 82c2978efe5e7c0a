// The loader of whichever platform the test is built for, held to the texel reference that the
// Linux build writes from libpng (pngsuite_texels.txt, made by write_texel_sums): every PNG
// conformance picture of ../shared/pngsuite (from the project's root; required in CI)
// gives the same size and level-0 texels with "VIEWING_GAMMA" unset and set, and every corrupt
// one (x*.png) gives 0 with the same lines on standard error.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pngtex/pngtex.h"
#include "tests/pngtex/pngsuite_folder.h"
#include "tests/pngtex/texel_sums.h"
#include "tests/pngtex/texture_readback.h"
#include "tests/support/gl_test.h"

using namespace pngtest;

namespace {

const char* const referenceFile = "tests/pngtex/pngsuite_texels.txt";

std::vector<TexelSums> reference() {
    std::vector<TexelSums> all;
    std::ifstream in(referenceFile);
    std::string line;
    while (std::getline(in, line)) {
        TexelSums sums;
        if (parseTexelSums(line, sums)) {
            all.push_back(sums);
        }
    }
    return all;
}

class PngSuiteTexelTest : public GlTest {};

TEST_F(PngSuiteTexelTest, EveryPictureGivesTheLinuxLoadersTexelsOrItsRefusal) {
    if (!suitePresent()) {
        ASSERT_FALSE(suiteRequired()) << suiteMissing() << " (CI=true: they must be there)";
        GTEST_SKIP() << suiteMissing();
    }
    const std::vector<TexelSums> pictures = reference();
    ASSERT_GT(pictures.size(), 100u) << referenceFile;
    for (const TexelSums& expected : pictures) {
        SCOPED_TRACE(expected.name);
        // The corrupt pictures are the x ones, and only they.
        EXPECT_EQ(expected.refused, expected.name[0] == 'x');
        const std::string path = std::string(suiteFolder) + "/" + expected.name;
        for (int v = 0; v < texelSumViewings; ++v) {
            SCOPED_TRACE(std::string("VIEWING_GAMMA=") + texelSumViewingGammas[v]);
            setViewingGamma(texelSumViewingGammas[v]);
            ::testing::internal::CaptureStderr();
            const GLuint texture = pngBind(path.c_str(), PNG_BUILDMIPMAPS, PNG_ALPHA, nullptr,
                                           GL_CLAMP, GL_NEAREST, GL_NEAREST);
            const std::vector<std::string> lines =
                splitLines(::testing::internal::GetCapturedStderr());
            if (expected.refused) {
                EXPECT_EQ(texture, 0u);
                EXPECT_EQ(lines, expected.messages);
                continue;
            }
            ASSERT_NE(texture, 0u);
            EXPECT_EQ(lines, std::vector<std::string>());
            const GLint width = levelParameter(0, GL_TEXTURE_WIDTH);
            const GLint height = levelParameter(0, GL_TEXTURE_HEIGHT);
            EXPECT_EQ(static_cast<uint32_t>(width), textureSideFor(expected.width, 1u << 30));
            EXPECT_EQ(static_cast<uint32_t>(height), textureSideFor(expected.height, 1u << 30));
            EXPECT_EQ(levelParameter(0, GL_TEXTURE_ALPHA_SIZE), expected.channels == 4 ? 8 : 0);
            EXPECT_EQ(texelSum(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                               expected.channels, levelTexels(0, expected.channels)),
                      expected.sums[v]);
        }
    }
    setViewingGamma("");
}

} // namespace
