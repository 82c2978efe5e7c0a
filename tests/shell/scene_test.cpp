// Scene set-up and projection, read back from a real GL context.
#include <GL/gl.h>

#include <cmath>

#include "shell/scene.h"
#include "tests/support/gl_test.h"

namespace {

// Calls the scene set-up in the fixture's GL context and compares what the GL queries return with
// the expected state. One test runs applyViewport over several client sizes, zero ones included,
// and checks viewport, projection and modelview together; the other checks what setSceneState
// leaves before anything is drawn.
class SceneTest : public GlTest {};

// expectedAspect is the width over the expected viewport height, not over the given one: 640 by 0
// counts as 640 by 1 and gives 640. An aspect of 0 skips the projection check.
struct ViewportCase {
    int width, height;
    int expectedViewportHeight;
    double expectedAspect;
};

// The perspective matrix's first element is f / aspect with f = 1 / tan(22.5 degrees).
double focal() {
    // Half of the 45 degree field of view, in radians; the result is about 2.4142.
    return 1.0 / std::tan(45.0 / 2.0 * M_PI / 180.0);
}

TEST_F(SceneTest, ViewportAndProjectionFollowTheClientArea) {
    const ViewportCase cases[] = {
        {800, 600, 600, 800.0 / 600.0},
        {640, 0, 1, 640.0},
        {640, 480, 480, 640.0 / 480.0},
        {0, 0, 1, 0.0},
    };
    for (const ViewportCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        // Leave a transformation behind, as a frame would.
        glMatrixMode(GL_MODELVIEW);
        glTranslatef(1.0f, 2.0f, 3.0f);
        applyViewport(c.width, c.height);

        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.expectedViewportHeight);

        GLdouble projection[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        // GLU leaves the projection at the identity for an aspect of 0.
        if (c.expectedAspect != 0.0) {
            // The matrix is column-major: element 5 is f itself and element 0 is f / aspect, for
            // 800 by 600 about 2.4142 / 1.3333 = 1.8107.
            EXPECT_FLOAT_EQ(static_cast<float>(projection[5]), static_cast<float>(focal()));
            EXPECT_FLOAT_EQ(static_cast<float>(projection[0]),
                            static_cast<float>(focal() / c.expectedAspect));
        }

        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        // Were the projection matrix left selected, later transformations would go into it.
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLfloat modelview[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        for (int i = 0; i < 16; ++i) {
            // Elements 0, 5, 10 and 15 are the diagonal, so this is the identity and the
            // translation above is gone.
            EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0f : 0.0f) << "element " << i;
        }
    }
}

TEST_F(SceneTest, SceneStateIsTheShowsStartingState) {
    setSceneState();
    // None of the four expected values is 0, so a query that writes nothing fails its check.
    GLint shade = 0, depthFunc = 0, hint = 0, envMode = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &hint);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    EXPECT_EQ(shade, GL_SMOOTH);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(hint, GL_NICEST);
    EXPECT_EQ(envMode, GL_MODULATE);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    EXPECT_EQ(clearColour[0], 0.0f);
    EXPECT_EQ(clearColour[1], 0.0f);
    EXPECT_EQ(clearColour[2], 0.0f);
    EXPECT_EQ(clearColour[3], 0.5f);
    GLdouble clearDepth = 0.0;
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    EXPECT_EQ(clearDepth, 1.0);
}

} // namespace
