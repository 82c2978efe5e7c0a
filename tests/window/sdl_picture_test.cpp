// Where the SDL backend puts a scaled window's 800 x 600 picture in the drawable: as large as
// fits, aspect kept, centred, on outputs wider, taller and of the picture's own shape.
#include <gtest/gtest.h>

#include "platform/window/sdl/layer_sdl.h"

namespace {

struct PlacementCase {
    const char* name;
    int width, height;
    Placement expected;
};

const PlacementCase placementCases[] = {
    {"wide_1920x1080", 1920, 1080, {240, 0, 1440, 1080}},
    {"ultrawide_2560x1080", 2560, 1080, {560, 0, 1440, 1080}},
    {"own_shape_800x600", 800, 600, {0, 0, 800, 600}},
    {"own_shape_larger_1600x1200", 1600, 1200, {0, 0, 1600, 1200}},
    {"tall_1280x1024", 1280, 1024, {0, 32, 1280, 960}},
    {"portrait_1080x1920", 1080, 1920, {0, 555, 1080, 810}},
    // One pixel short of the shape: the shorter side rounds down, the odd margin pixel goes far.
    {"narrow_by_one_799x600", 799, 600, {0, 0, 799, 599}},
    {"odd_margin_1921x1080", 1921, 1080, {240, 0, 1440, 1080}},
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, FitsCentredWithTheAspectKept) {
    const PlacementCase& c = GetParam();
    const Placement got = placePicture(800, 600, c.width, c.height);
    EXPECT_EQ(got.x, c.expected.x);
    EXPECT_EQ(got.y, c.expected.y);
    EXPECT_EQ(got.width, c.expected.width);
    EXPECT_EQ(got.height, c.expected.height);
    // Inside the drawable, whatever the case.
    EXPECT_LE(got.x + got.width, c.width);
    EXPECT_LE(got.y + got.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Outputs, PlacementTest, ::testing::ValuesIn(placementCases),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
