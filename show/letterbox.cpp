// Letterbox: two opaque black bars over the top and bottom sixth of the viewport, drawn in a
// 640 x 480 overlay space (y down) as the last layer of every frame.
#include "show/letterbox.h"

#include <GL/gl.h>

namespace {

// Overlay space, in overlay units; the bars lie at z = 0, window depth 0.5.
const double overlayWidth = 640.0;
const double overlayHeight = 480.0;
const double overlayNear = -1.0;
const double overlayFar = 1.0;
const float barRight = 640.0f;
const float topBarBottom = 80.0f;
const float bottomBarTop = 400.0f;
const float bottomBarBottom = 480.0f;

void drawBar(float top, float bottom) {
    glBegin(GL_QUADS);
    glVertex2f(0.0f, top);
    glVertex2f(0.0f, bottom);
    glVertex2f(barRight, bottom);
    glVertex2f(barRight, top);
    glEnd();
}

} // namespace

void beginOverlay() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, overlayWidth, overlayHeight, 0.0, overlayNear, overlayFar);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void drawLetterbox() {
    beginOverlay();
    // Opaque because the title cards before it leave blending and texturing off: under the
    // additive blend black would add nothing.
    glColor3f(0.0f, 0.0f, 0.0f);
    drawBar(0.0f, topBarBottom);
    drawBar(bottomBarTop, bottomBarBottom);
    glColor3f(1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
