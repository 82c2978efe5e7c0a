// Scene set-up and projection, read back from a real GL context; gluPerspective's arguments
// and the music start are watched at the call.
#include <GL/gl.h>
#include <GL/glu.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "media/cards.h"
#include "media/music.h"
#include "show/scene.h"
#include "tests/support/gl_test.h"

namespace {

struct PerspectiveCall {
    GLdouble fovy, aspect, zNear, zFar;
};
std::vector<PerspectiveCall> perspectiveCalls;

// What startMusic found when it was called: the card textures of the context, in order.
std::vector<std::vector<uint32_t>> texturesAtMusicStart;

class SceneTest : public GlTest {};

struct ViewportCase {
    int width, height;
    int expectedViewportHeight;
    double expectedAspect;
};

// The perspective matrix's first element is f / aspect with f = 1 / tan(22.5 degrees).
double focal() {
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
            EXPECT_FLOAT_EQ(static_cast<float>(projection[5]), static_cast<float>(focal()));
            EXPECT_FLOAT_EQ(static_cast<float>(projection[0]),
                            static_cast<float>(focal() / c.expectedAspect));
        }

        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLfloat modelview[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0f : 0.0f) << "element " << i;
        }
    }
}

struct PerspectiveCase {
    int width, height;
    GLdouble aspect;
};

// The exact values, compared with ==: the near plane is the single-precision 0.1 widened to
// double (0.100000001490116...), not the double nearest 0.1; an aspect of 0 is passed on.
TEST_F(SceneTest, GluPerspectiveGetsExactlyTheShowsArguments) {
    const PerspectiveCase cases[] = {
        {800, 600, 800.0 / 600.0},         {640, 480, 640.0 / 480.0}, {640, 0, 640.0}, {0, 0, 0.0},
        {65535, 32768, 65535.0 / 32768.0},
    };
    for (const PerspectiveCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        perspectiveCalls.clear();
        applyViewport(c.width, c.height);
        ASSERT_EQ(perspectiveCalls.size(), 1u);
        EXPECT_EQ(perspectiveCalls[0].fovy, 45.0);
        EXPECT_EQ(perspectiveCalls[0].aspect, c.aspect);
        EXPECT_EQ(perspectiveCalls[0].zNear, static_cast<double>(0.1f));
        EXPECT_NE(perspectiveCalls[0].zNear, 0.1);
        EXPECT_EQ(perspectiveCalls[0].zFar, 100.0);
    }
}

// Scene set-up, run twice as at an F1 toggle: the four card textures are in the context before
// the music start is called, each time.
TEST_F(SceneTest, CardTexturesAreLoadedBeforeTheMusicStarts) {
    texturesAtMusicStart.clear();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // No names left from before: what startMusic sees is what this set-up loaded.
        glDeleteTextures(4, cardTextures);
        std::fill(cardTextures, cardTextures + 4, 0u);
        EXPECT_EQ(initScene(), 1);
        ASSERT_EQ(texturesAtMusicStart.size(), static_cast<size_t>(run + 1));
        for (uint32_t texture : texturesAtMusicStart.back()) {
            EXPECT_NE(texture, 0u);
            EXPECT_TRUE(glIsTexture(texture));
        }
    }
}

TEST_F(SceneTest, SceneStateIsTheShowsStartingState) {
    setSceneState();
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

// Link-time stand-ins: gluPerspective records its arguments and then does GLU's work, so the
// read-back tests still see the real matrix; startMusic records the card textures it finds.
extern "C" void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    perspectiveCalls.push_back({fovy, aspect, zNear, zFar});
    // GLU itself, opened by name: with this definition in the program the linker may not have
    // kept the library.
    typedef void(APIENTRY * Perspective)(GLdouble, GLdouble, GLdouble, GLdouble);
#ifdef _WIN32
    static HMODULE library = LoadLibraryA("glu32.dll");
    static Perspective glu =
        library != nullptr ? reinterpret_cast<Perspective>(
                                 reinterpret_cast<void*>(GetProcAddress(library, "gluPerspective")))
                           : nullptr;
#else
    static void* library = dlopen("libGLU.so.1", RTLD_NOW | RTLD_LOCAL);
    static Perspective glu = library != nullptr
                                 ? reinterpret_cast<Perspective>(dlsym(library, "gluPerspective"))
                                 : nullptr;
#endif
    ASSERT_NE(glu, nullptr) << "GLU's gluPerspective cannot be found";
    glu(fovy, aspect, zNear, zFar);
}

void startMusic() {
    texturesAtMusicStart.push_back(std::vector<uint32_t>(cardTextures, cardTextures + 4));
}
