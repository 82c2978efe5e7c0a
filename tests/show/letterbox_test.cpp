// The letterbox in a headless GL context: opaque bars over the top and bottom sixth, over a
// card and a ribbon, whatever the client area's size, and the scene's matrices untouched.
#include <GL/gl.h>

#include "media/cards.h"
#include "media/music.h"
#include "show/letterbox.h"
#include "show/scene.h"
#include "show/title_cards.h"
#include "tests/support/gl_test.h"

namespace {

// Draws through the show's own functions in a GL context, then judges the result by reading back
// pixels or GL state. One test layers backdrop, card and letterbox into a frame at three window
// sizes; the others compare matrices, stack depths and matrix mode around drawLetterbox and after
// beginOverlay. The card test sets the globals cardTextures and showTimeMs before it calls
// drawTitleCard.
class LetterboxTest : public GlTest {};

// A ribbon's stand-in: an additive band behind the card plane covering the whole view.
void drawBackdrop() {
    // The identity puts the viewpoint at the origin, so the quad at z = -5 lies 5 units ahead.
    glLoadIdentity();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glColor4f(0.0f, 0.5f, 1.0f, 0.5f);
    glBegin(GL_QUADS);
    glVertex3f(-20.0f, 20.0f, -5.0f);
    glVertex3f(20.0f, 20.0f, -5.0f);
    glVertex3f(20.0f, -20.0f, -5.0f);
    glVertex3f(-20.0f, -20.0f, -5.0f);
    glEnd();
}

// The clear colour is black too, so this tells a bar from the scene only because the backdrop
// fills the view.
bool isBlack(const uint8_t* px) {
    return px[0] == 0 && px[1] == 0 && px[2] == 0;
}

struct SizeCase {
    int width, height, bar;
};

TEST_F(LetterboxTest, BarsCoverTheTopAndBottomSixthOverCardAndRibbon) {
    // Each bar is a sixth of the height, for example 600 / 6 = 100 rows; the last size is far
    // wider than 4:3.
    const SizeCase cases[] = {{800, 600, 100}, {640, 480, 80}, {1024, 300, 50}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        openContext(c.width, c.height);
        setSceneState();
        applyViewport(c.width, c.height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawBackdrop();
        cardTextures[0] = 0; // a white square
        showTimeMs = 10000.0f;
        drawTitleCard(5000.0f, 0);
        drawLetterbox();
        const std::vector<uint8_t> rgb = readRgb();
        int wrongRows = 0;
        for (int y = 0; y < c.height; ++y) {
            // At 800 x 600 this holds for rows 0 to 99 and 500 to 599. Being symmetrical, it works
            // whichever end the rows start from.
            const bool inBar = y < c.bar || y >= c.height - c.bar;
            // The outermost columns show a bar that stops short of either side.
            for (int x : {0, c.width / 2, c.width - 1}) {
                const uint8_t* px = &rgb[(static_cast<size_t>(y) * c.width + x) * 3];
                if (isBlack(px) != inBar) {
                    ++wrongRows;
                    // One mismatch settles the row, so the count is of rows, not pixels.
                    break;
                }
            }
        }
        EXPECT_EQ(wrongRows, 0);
        // Between the bars: the card, white, in the middle; the ribbon at the edges.
        const uint8_t* middle =
            &rgb[(static_cast<size_t>(c.height / 2) * c.width + c.width / 2) * 3];
        // The backdrop has no red, so full red here must come from the card.
        EXPECT_EQ(middle[0], 255);
        const uint8_t* edge = &rgb[(static_cast<size_t>(c.height / 2) * c.width) * 3];
        // Blue 1.0 times alpha 0.5 added to black gives 127.5 of 255; the tolerance absorbs the
        // rounding.
        EXPECT_NEAR(edge[2], 128, 2);
        EXPECT_EQ(edge[0], 0);
    }
}

// Exact equality suits matrices that are restored from the stack; undoing a transformation by
// arithmetic could leave rounding errors.
void expectMatrix(GLenum which, const GLfloat* expected) {
    GLfloat m[16];
    glGetFloatv(which, m);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m[i], expected[i]) << "element " << i;
    }
}

TEST_F(LetterboxTest, TheScenesMatricesComeBackUnchanged) {
    setSceneState();
    applyViewport(800, 600);
    // A modelview other than the identity, so that a reset to the identity cannot pass for a
    // restore.
    glTranslatef(0.3f, -0.2f, -2.8f);
    glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    GLfloat projection[16], modelview[16];
    GLint projectionDepth = 0, modelviewDepth = 0;
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // Matching matrices alone would not reveal a push left without its pop, hence the depths.
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);

    drawLetterbox();

    expectMatrix(GL_PROJECTION_MATRIX, projection);
    expectMatrix(GL_MODELVIEW_MATRIX, modelview);
    GLint depth = 0, mode = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, modelviewDepth);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(colour[i], white[i]);
    }
}

TEST_F(LetterboxTest, TheOverlaySpaceRunsFromTheTopLeftCorner) {
    applyViewport(800, 600);
    beginOverlay();
    GLint mode = 0, depth = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // A stack starts at depth 1, so 2 means exactly one push.
    EXPECT_EQ(depth, 2);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 2);
    // (0, 0) maps to the top left corner, (640, 480) to the bottom right, z = 0 to depth 0.5.
    const GLfloat ortho[16] = {
        2.0f / 640.0f, 0, 0, 0, 0, -2.0f / 480.0f, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    // In column order, x = 640 gives 640 * 2 / 640 - 1 = 1, and y = 480 gives -2 + 1 = -1.
    expectMatrix(GL_PROJECTION_MATRIX, ortho);
    const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrix(GL_MODELVIEW_MATRIX, identity);
    // beginOverlay leaves one matrix pushed on each stack; the modelview is popped first because
    // its mode is current.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

} // namespace
