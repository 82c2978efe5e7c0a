// Headless GL fixture for the tests.
#include "tests/support/gl_test.h"

#include "platform/gl/headless_gl.h"

void GlTest::openContext(int width, int height) {
    std::string error;
    // A fatal assertion needs a void function. When it fails inside SetUp, GoogleTest skips the
    // test body but still runs TearDown.
    ASSERT_TRUE(openHeadlessGl(width, height, &error)) << error;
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
