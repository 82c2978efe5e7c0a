// The renderer tests' fixture: a scratch directory with data directories whose card 0 has
// known colours, one frame rendered at a time, and checks of black pixels.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/render/run_renderer.h"
#include "tests/support/png_fixtures.h"

const uint8_t black[3] = {0, 0, 0};
const uint8_t white[3] = {255, 255, 255};
// Card colours well below saturation, so that card + ribbons is still card colour + ribbons.
const uint8_t cardTop[3] = {40, 90, 20};
const uint8_t cardBottom[3] = {10, 30, 110};

// A scratch directory with fixture data directories: "bright" holds a two-colour card 0,
// "dark" a black one (which adds nothing), "white" a white one. The other pictures are missing,
// so cards 1 to 3 are white squares; they have alpha 0 at every time tested here.
class RenderTest : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        dir = makeScratchDir("lf-render-test");
        ASSERT_FALSE(dir.empty()) << "cannot make a scratch directory";
        makeData("bright", cardTop, cardBottom);
        makeData("dark", black, black);
        makeData("white", white, white);
    }
    void TearDown() override {
        removeTree(dir);
    }
    void makeData(const std::string& name, const uint8_t top[3], const uint8_t bottom[3]) {
        mkdir((dir + "/" + name).c_str(), 0755);
        ASSERT_TRUE(writeCardPicture(dir + "/" + name + "/qel.png", top, bottom));
    }
    // Renders one frame with the given data and returns it.
    Picture still(int ms, const std::string& data, const std::string& size = "800x600") {
        const std::string out = dir + "/still-" + data + "-" + std::to_string(ms) + ".png";
        RunResult run = runRenderer(
            {"--at", std::to_string(ms), "--size", size, "--data", dir + "/" + data, "--png", out},
            dir);
        EXPECT_EQ(run.status, 0) << run.err;
        return readPicture(out);
    }
};

inline bool isBlack(const uint8_t* pixel) {
    return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
}

inline bool allBlack(const Picture& picture) {
    for (uint8_t byte : picture.rgb) {
        if (byte != 0) {
            return false;
        }
    }
    return !picture.rgb.empty();
}
