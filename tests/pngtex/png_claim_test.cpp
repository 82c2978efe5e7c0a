// Pictures that claim huge sizes are refused before any large allocation: this binary replaces
// the global operator new to record the largest single request made during a load.
#include <GL/gl.h>

#include <cstdlib>
#include <new>

#include "tests/pngtex/png_test_support.h"
#include "tests/support/gl_test.h"

using namespace pngtest;

namespace {

size_t largestRequest = 0;

} // namespace

void* operator new(size_t size) {
    if (size > largestRequest) {
        largestRequest = size;
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

class PngClaimTest : public GlTest {};

struct ClaimCase {
    uint32_t width, height;
};

TEST_F(PngClaimTest, HugeClaimsAreRefusedFromTheHeaderAlone) {
    // Each claims more than 256 Mi pixels (or a side beyond 1000000) and holds one short row.
    const ClaimCase cases[] = {{60000, 60000}, {30000, 30000},     {32768, 32768},
                               {16385, 16384}, {1000000, 1000000}, {1000001, 1}};
    ScratchDir dir;
    for (const ClaimCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const std::string path = dir.file("claim.png");
        ASSERT_TRUE(writeClaimingPng(path, c.width, c.height));
        ::testing::internal::CaptureStderr();
        largestRequest = 0;
        const GLuint texture = loadCard(path);
        const size_t largest = largestRequest;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(texture, 0u);
        EXPECT_LT(largest, 1u << 20) << "bytes in one request";
        EXPECT_NE(err.find("libpng error: "), std::string::npos) << err;
    }
}

} // namespace
