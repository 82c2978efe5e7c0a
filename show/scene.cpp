// Scene set-up and projection: what a fresh rendering context of the show window holds before
// the first frame, and the projection set again on every size change.
#include "show/scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "media/cards.h"
#include "media/music.h"

namespace {

const double fieldOfViewDeg = 45.0;
// The single-precision value nearest to 0.1, widened to double (not the double nearest 0.1).
const double nearPlane = 0.100000001490116119384765625;
const double farPlane = 100.0;
const GLfloat clearRed = 0.0f, clearGreen = 0.0f, clearBlue = 0.0f, clearAlpha = 0.5f;
const double clearDepth = 1.0;

} // namespace

void applyViewport(int width, int height) {
    if (height == 0) {
        height = 1;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Aspect in double precision, never integer division: 800 / 600 gives 1.3333333333333333.
    gluPerspective(fieldOfViewDeg, static_cast<double>(width) / static_cast<double>(height),
                   nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void setSceneState() {
    glShadeModel(GL_SMOOTH);
    glClearColor(clearRed, clearGreen, clearBlue, clearAlpha);
    glClearDepth(clearDepth);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

int initScene() {
    setSceneState();
    loadCardTextures();
    // The music, and with it the show clock, starts only once all four pictures are loaded.
    startMusic();
    return 1;
}
