// A GoogleTest fixture that holds a headless GL context for each test, with the scene state and
// projection of the show's set-up.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class GlTest : public ::testing::Test {
  protected:
    // Opens a width x height context; the default size is the show window's.
    void openContext(int width, int height);
    void SetUp() override;
    void TearDown() override;

    // The frame as 8-bit RGB, top row first.
    std::vector<uint8_t> readRgb();
};
