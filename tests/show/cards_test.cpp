// Card textures and title cards in a headless GL context: the four loads in card order, a
// card's fades and slide through its course, the state it leaves, and what reaches the frame.
#include <GL/gl.h>

#include <unistd.h>

#include <fstream>

#include "media/cards.h"
#include "media/music.h"
#include "show/scene.h"
#include "show/title_cards.h"
#include "tests/pngtex/png_test_support.h"
#include "tests/support/gl_test.h"

using namespace pngtest;

namespace {

// Runs the card loader and the title card drawing against a real GL context with an 800 x 600
// viewport. The loading tests look at texture names and at the binding left behind, using both the
// show's own pictures and scratch folders with files missing or damaged. The drawing tests set the
// show clock, draw one card, then read back GL state or the pixels of the frame. Clock and texture
// names are globals shared with the code under test, so each test sets the ones it depends on.
class CardsTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        setSceneState();
        applyViewport(800, 600);
    }
};

GLint boundTexture() {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return bound;
}

// Runs loadCardTextures with dir as the working directory.
void loadCardsFrom(const std::string& dir) {
    // The loader finds its pictures relative to the working directory, so the old one is kept and
    // restored for later tests. A failed ASSERT leaves only this helper, not the test that called
    // it.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    loadCardTextures();
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(CardsTest, TheFourPicturesOfTheShowLoadAndOneHasAlpha) {
    loadCardTextures();
    int withAlpha = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(cardTextures[i], 0u);
        glBindTexture(GL_TEXTURE_2D, cardTextures[i]);
        EXPECT_GE(levelParameter(0, GL_TEXTURE_WIDTH), 256);
        // Adds 1 for a texture whose stored format has alpha bits, and 0 otherwise.
        withAlpha += levelParameter(0, GL_TEXTURE_ALPHA_SIZE) > 0;
    }
    EXPECT_GE(withAlpha, 1);
    // The last card's texture is still bound, which shows that card 3 was loaded last.
    EXPECT_EQ(boundTexture(), static_cast<GLint>(cardTextures[3]));
}

TEST_F(CardsTest, LoadsRunInCardOrderWhateverFails) {
    const char* const files[4] = {"qel.png", "hello.png", "dates.png", "bb.png"};
    // Which pictures are sound in each layout; the others are missing or not PNG data.
    const bool layouts[][4] = {{false, true, false, true},
                               {false, false, false, true},
                               {true, true, true, true},
                               {false, false, false, false}};
    for (const auto& sound : layouts) {
        ScratchDir dir;
        std::filesystem::create_directory(dir.path / "data");
        for (int i = 0; i < 4; ++i) {
            const std::string path = (dir.path / "data" / files[i]).string();
            if (sound[i]) {
                ASSERT_TRUE(writeFixturePng(path, picture(1, 1, fixtureGrey, 8, {200})));
            } else if (i == 2) {
                // Card 2 is the one that exists but cannot be decoded; the other unsound cards
                // have no file at all, so both kinds of failure occur.
                std::ofstream(path) << "not a picture";
            }
        }
        for (uint32_t& name : cardTextures) {
            // A nonzero filler, so that a failed load passes only if it actually writes 0 to its
            // entry.
            name = 12345;
        }
        loadCardsFrom(dir.path.string());
        // Every load generates its own texture first, so a later card's name is one more.
        const GLint last = boundTexture();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(::testing::Message() << "card " << i);
            // A failed card still uses up a name. If the last name is 8, the cards own 5, 6, 7 and
            // 8, and the first layout must give 0, 6, 0, 8.
            EXPECT_EQ(cardTextures[i], sound[i] ? static_cast<uint32_t>(last - 3 + i) : 0u);
        }
    }
}

struct CourseCase {
    float offsetMs; // T - S
    float alpha;
    float x;
};

TEST_F(CardsTest, AlphaAndSlideFollowTheCardsCourse) {
    // Alpha climbs from 0 to 1 over the first 5000 ms and falls back over the next 3000: at 6500
    // it is 1 - 1500 / 3000 = 0.5. The slide covers 1/9 in each phase, so it is faster during the
    // fade-out: 0.1 + 1/9 + 0.5 / 9 = 0.26667 at 6500. Outside 0 to 8000 both values stay at their
    // end points.
    const CourseCase course[] = {
        {-5000.0f, 0.0f, 0.1f},
        {-1.0f, 0.0f, 0.1f},
        {0.0f, 0.0f, 0.1f},
        {2500.0f, 0.5f, 0.15555556f},
        {4999.0f, 0.9998f, 0.21108890f},
        {5000.0f, 1.0f, 0.21111111f},
        {6500.0f, 0.5f, 0.26666668f},
        {7999.0f, 1.0f / 3000.0f, 0.32218519f},
        {8000.0f, 0.0f, 0.32222223f},
        {18000.0f, 0.0f, 0.32222223f},
    };
    const float starts[] = {5000.0f, 20000.0f, 40000.0f, 80000.0f};
    for (int card = 0; card < 4; ++card) {
        for (const CourseCase& c : course) {
            SCOPED_TRACE(::testing::Message() << "card " << card << " at S + " << c.offsetMs);
            showTimeMs = starts[card] + c.offsetMs;
            glMatrixMode(GL_MODELVIEW);
            glTranslatef(3.0f, 4.0f, 5.0f); // the card replaces whatever was there
            drawTitleCard(starts[card], card);
            GLfloat colour[4], modelview[16];
            glGetFloatv(GL_CURRENT_COLOR, colour);
            glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
            // An absolute tolerance, because near the end of the fade a tiny rounding error is
            // large relative to an alpha of 1/3000.
            EXPECT_NEAR(colour[3], c.alpha, 1e-6f);
            // GL matrices are stored by column: entries 12 to 14 are the translation, and 0, 5 and
            // 10 the diagonal, which stays 1 when nothing is scaled.
            EXPECT_FLOAT_EQ(modelview[12], c.x);
            EXPECT_EQ(modelview[13], 0.0f);
            EXPECT_EQ(modelview[14], -2.8f);
            EXPECT_EQ(modelview[0], 1.0f);
            EXPECT_EQ(modelview[5], 1.0f);
            EXPECT_EQ(modelview[10], 1.0f);
        }
    }
}

TEST_F(CardsTest, ACardLeavesTexturingAndBlendingOffWithItsTextureBound) {
    cardTextures[2] = 0;
    // A fresh name without an image is enough, since only the binding and the state left behind
    // are checked, not pixels.
    glGenTextures(1, &cardTextures[2]);
    showTimeMs = 41000.0f;
    drawTitleCard(40000.0f, 2);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint src = 0, dst = 0, mode = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    // With GL_ONE as destination factor the card adds its light to the frame and never darkens
    // what is behind it.
    EXPECT_EQ(dst, GL_ONE);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(boundTexture(), static_cast<GLint>(cardTextures[2]));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[1], 1.0f);
    EXPECT_EQ(colour[2], 1.0f);
    // The clock is 1000 ms past the card's start, so the fade-in has reached 1000 / 5000 = 0.2.
    EXPECT_FLOAT_EQ(colour[3], 0.2f);
}

const uint8_t* pixelAt(const std::vector<uint8_t>& rgb, int x, int y) {
    // Three bytes a pixel in rows of 800, so this fits only frames of that width. Row 0 is the top
    // of the picture, as the quadrant test's probes rely on.
    return &rgb[(static_cast<size_t>(y) * 800 + x) * 3];
}

// The card at full alpha spans about x 196..713 and y 42..558 of the 800 x 600 frame.
struct Probe {
    int x, y;
    uint8_t r, g, b;
};

void expectProbes(const std::vector<uint8_t>& rgb, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
        const uint8_t* px = pixelAt(rgb, p.x, p.y);
        EXPECT_NEAR(px[0], p.r, 2) << p.x << ", " << p.y;
        EXPECT_NEAR(px[1], p.g, 2) << p.x << ", " << p.y;
        EXPECT_NEAR(px[2], p.b, 2) << p.x << ", " << p.y;
    }
}

TEST_F(CardsTest, AZeroTextureShowsAsAWhiteSquare) {
    cardTextures[1] = 0;
    // 5000 ms after the start is the peak of the fade, where alpha is exactly 1 and white reaches
    // the frame undimmed.
    showTimeMs = 25000.0f;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawTitleCard(20000.0f, 1);
    // The centre and two opposite corners are probed just inside the square, then one point just
    // beyond each edge, so a shift or a change of size by several pixels shows up.
    expectProbes(readRgb(), {{455, 300, 255, 255, 255},
                             {200, 46, 255, 255, 255},
                             {709, 554, 255, 255, 255},
                             {455, 36, 0, 0, 0},
                             {455, 564, 0, 0, 0},
                             {190, 300, 0, 0, 0},
                             {720, 300, 0, 0, 0}});
}

// Four different quadrants tell a flip from a mirror image: upside down would swap red with
// green's corner partner below it, blue, while mirroring would move red to the right.
TEST_F(CardsTest, APictureShowsUprightUnmirroredAndAddsByItsAlpha) {
    ScratchDir dir;
    // Top left red, top right green but fully transparent, bottom left blue, bottom right
    // white at half alpha.
    const std::string path = dir.file("quadrants.png");
    ASSERT_EQ(writeFixturePng(path, picture(2, 2, fixtureRgba, 8,
                                            {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255,
                                             255, 128})),
              1);
    cardTextures[0] = loadCard(path);
    ASSERT_NE(cardTextures[0], 0u);
    showTimeMs = 10000.0f;
    // On black the frame holds just what the card added. The half-alpha white gives 255 * 128 /
    // 255 = 128, and the transparent green adds nothing despite its full green value.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawTitleCard(5000.0f, 0);
    expectProbes(readRgb(), {{300, 150, 255, 0, 0},
                             {600, 150, 0, 0, 0},
                             {300, 450, 0, 0, 255},
                             {600, 450, 128, 128, 128}});
}

} // namespace
