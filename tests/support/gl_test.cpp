// Headless GL fixture for the tests.
#include "tests/support/gl_test.h"

#include "platform/gl/headless_gl.h"

void GlTest::openContext(int width, int height) {
    const char* error = nullptr;
    ASSERT_EQ(openHeadlessGl(width, height, &error), 1) << error;
}

void GlTest::SetUp() {
    openContext(800, 600);
}

void GlTest::TearDown() {
    closeHeadlessGl();
}

std::vector<uint8_t> GlTest::readRgb() {
    std::vector<uint8_t> rgb;
    readHeadlessRgb(rgb);
    return rgb;
}
