// The table of GL cases: each one the calls of one part of the show (scene set-up, ribbons,
// title cards, letterbox, the picture loader's uploads), with the arguments the show gives them
// or the edge they meet, drawn into a glCaseWidth x glCaseHeight picture.
#include "tests/gl11/gl_cases.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The show's projection: 45 degrees, the near plane as the single-precision 0.1.
const double fieldOfView = 45.0;
const double nearPlane = 0.100000001490116119384765625;
const double farPlane = 100.0;

void perspective(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfView, static_cast<double>(width) / height, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void square(float half) {
    glBegin(GL_QUADS);
    glVertex2f(-half, half);
    glVertex2f(half, half);
    glVertex2f(half, -half);
    glVertex2f(-half, -half);
    glEnd();
}

// A square with the title cards' texture coordinates: (0, 0) at the top left.
void texturedSquare(float half) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-half, half);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(half, half);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(half, -half);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-half, -half);
    glEnd();
}

// A side x side picture of distinct texels: red and green ramps, blue in a checker, and with
// alpha a ramp along the diagonal.
std::vector<uint8_t> texelPattern(int side, int channels) {
    std::vector<uint8_t> texels;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            texels.push_back(static_cast<uint8_t>(255 * x / (side - 1)));
            texels.push_back(static_cast<uint8_t>(255 * y / (side - 1)));
            texels.push_back(static_cast<uint8_t>(((x + y) % 2) * 200 + 40));
            if (channels == 4) {
                texels.push_back(static_cast<uint8_t>(255 * (x + y) / (2 * side - 2)));
            }
        }
    }
    return texels;
}

// A new texture as the picture loader makes one: wrap and filters first, then level 0 and, with
// mipmaps, every level down to 1 x 1 (each level a flat colour of its own below level 0).
GLuint loaderTexture(int side, int channels, bool mipmaps, GLint minFilter) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> texels = texelPattern(side, channels);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), side, side, 0, format,
                 GL_UNSIGNED_BYTE, texels.data());
    for (int level = 1, size = side / 2; mipmaps && size >= 1; ++level, size /= 2) {
        std::vector<uint8_t> flat(static_cast<size_t>(size) * size * channels,
                                  static_cast<uint8_t>(60 + 20 * level));
        glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(format), size, size, 0, format,
                     GL_UNSIGNED_BYTE, flat.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return texture;
}

// The ribbons' band: a quad strip whose pairs come twice, under the ribbons' transform, added
// with the ribbons' blend.
void ribbonStrip(float t, float red, float green, float blue, float alpha) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -7.0f);
    glRotatef(static_cast<float>(t * 0.0016666667f), 0.0f, 0.0f, 1.0f);
    glRotatef(static_cast<float>(t * 0.0025f + 30.0), 0.0f, 1.0f, 0.0f);
    glScalef(0.1f, 0.1f, 0.1f);
    glColor4f(red, green, blue, alpha);
    glBegin(GL_QUAD_STRIP);
    for (int step = 0; step < 120; ++step) {
        const double theta = step * 0.06;
        const float x = static_cast<float>(30.0 * std::cos(theta) + 4.0 * std::cos(3.0 * theta));
        const float y = static_cast<float>(20.0 * std::sin(theta) + 6.0 * std::sin(2.0 * theta));
        const float z = static_cast<float>(12.0 * std::sin(2.5 * theta));
        glVertex3f(x, y, z);
        glVertex3f(x, y - 2.0f, z);
        glVertex3f(x, y, z);
        glVertex3f(x, y - 2.0f, z);
    }
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
}

void clearScene() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Clear colour and depth, as scene set-up and every frame clear them, to a colour that shows.
void clearToColour() {
    glClearColor(0.2f, 0.4f, 0.6f, 0.5f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The perspective of scene set-up on a part of the picture: a quad off the axis, in depth.
void viewportAndPerspective() {
    clearScene();
    perspective(glCaseWidth, glCaseHeight);
    glViewport(20, 10, 120, 90);
    glTranslatef(0.6f, -0.3f, -4.0f);
    glColor3f(0.9f, 0.5f, 0.1f);
    square(1.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
}

// A colour set before glBegin holds for every vertex; one set between two vertices holds from
// the next vertex on; colours between vertices are interpolated.
void coloursOutsideAndInsideBegin() {
    clearScene();
    perspective(glCaseWidth, glCaseHeight);
    glTranslatef(-1.1f, 0.0f, -4.0f);
    glColor4f(0.3f, 0.8f, 0.4f, 1.0f);
    square(0.9f);
    glLoadIdentity();
    glTranslatef(1.1f, 0.0f, -4.0f);
    glBegin(GL_QUADS);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex2f(-0.9f, 0.9f);
    glVertex2f(0.9f, 0.9f);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex2f(0.9f, -0.9f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex2f(-0.9f, -0.9f);
    glEnd();
    glColor3f(1.0f, 1.0f, 1.0f);
}

// Two ribbon bands, grey and red, crossing each other and themselves in depth.
void ribbonQuadStrips() {
    clearScene();
    perspective(glCaseWidth, glCaseHeight);
    ribbonStrip(30001.0f, 0.6f, 0.6f, 0.6f, 0.8f);
    ribbonStrip(41000.0f, 0.7f, 0.0f, 0.0f, 0.5f);
}

// Additive blending: where two faded squares overlap their colours add up to white.
void additiveBlending() {
    clearScene();
    perspective(glCaseWidth, glCaseHeight);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glTranslatef(-0.4f, 0.0f, -4.0f);
    glColor4f(1.0f, 0.2f, 0.1f, 0.6f);
    square(0.9f);
    glLoadIdentity();
    glTranslatef(0.4f, 0.2f, -4.0f);
    glColor4f(0.1f, 0.6f, 1.0f, 0.7f);
    square(0.9f);
    glDisable(GL_BLEND);
    glColor3f(1.0f, 1.0f, 1.0f);
}

// GL_LEQUAL: a square behind another is hidden, one in the same plane drawn later shows.
void depthLessOrEqual() {
    clearScene();
    perspective(glCaseWidth, glCaseHeight);
    glTranslatef(0.0f, 0.0f, -3.0f);
    glColor3f(0.8f, 0.8f, 0.2f);
    square(0.6f);
    glLoadIdentity();
    glTranslatef(0.5f, 0.3f, -3.5f);
    glColor3f(0.2f, 0.2f, 0.9f);
    square(0.6f);
    glLoadIdentity();
    glTranslatef(-0.5f, -0.3f, -3.0f);
    glColor3f(0.9f, 0.2f, 0.2f);
    square(0.3f);
    glColor3f(1.0f, 1.0f, 1.0f);
}

// The letterbox: the overlay space pushed on both stacks, bars drawn, both popped, and a square
// drawn in the perspective brought back.
void overlayPushAndPop() {
    clearScene();
    perspective(glCaseWidth, glCaseHeight);
    glTranslatef(0.0f, 0.0f, -2.8f);
    glColor3f(0.5f, 0.7f, 0.9f);
    square(1.0f);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 640.0, 480.0, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor3f(0.0f, 0.0f, 0.0f);
    glBegin(GL_QUADS);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(0.0f, 80.0f);
    glVertex2f(640.0f, 80.0f);
    glVertex2f(640.0f, 0.0f);
    glEnd();
    glBegin(GL_QUADS);
    glVertex2f(0.0f, 400.0f);
    glVertex2f(0.0f, 480.0f);
    glVertex2f(640.0f, 480.0f);
    glVertex2f(640.0f, 400.0f);
    glEnd();
    glColor3f(1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glTranslatef(0.9f, 0.0f, 0.5f);
    glColor3f(0.9f, 0.3f, 0.6f);
    square(0.2f);
    glColor3f(1.0f, 1.0f, 1.0f);
}

// A title card: a picture with all its levels, modulated by a faded white and added.
void cardModulatedAndAdded(int side, int channels, float alpha) {
    clearScene();
    perspective(glCaseWidth, glCaseHeight);
    glTranslatef(-0.3f, 0.0f, -4.0f);
    glColor3f(0.2f, 0.3f, 0.5f);
    square(0.8f);
    const GLuint texture = loaderTexture(side, channels, true, GL_NEAREST);
    glLoadIdentity();
    glTranslatef(0.2f, 0.0f, -2.8f);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    glBindTexture(GL_TEXTURE_2D, texture);
    texturedSquare(1.0f);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDeleteTextures(1, &texture);
}

void cardRgba() {
    cardModulatedAndAdded(16, 4, 0.75f);
}

// Rows of 6 bytes: the upload relies on the unpack alignment of 1 that the loader sets.
void cardRgbOddRows() {
    cardModulatedAndAdded(2, 3, 1.0f);
}

// A card whose picture failed: texture 0 bound, so texturing acts as if disabled, a white square.
void cardWithTextureZero() {
    clearScene();
    perspective(glCaseWidth, glCaseHeight);
    glTranslatef(0.1f, 0.0f, -2.8f);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 0.6f);
    glBindTexture(GL_TEXTURE_2D, 0);
    texturedSquare(1.0f);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor3f(1.0f, 1.0f, 1.0f);
}

// A texture with level 0 alone under a mipmap filter is incomplete: drawn as untextured.
void incompleteTexture() {
    clearScene();
    perspective(glCaseWidth, glCaseHeight);
    const GLuint texture = loaderTexture(8, 4, false, GL_NEAREST_MIPMAP_NEAREST);
    glTranslatef(0.0f, 0.0f, -3.0f);
    glEnable(GL_TEXTURE_2D);
    glColor3f(0.4f, 0.9f, 0.6f);
    texturedSquare(0.8f);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    glDeleteTextures(1, &texture);
}

// A minimized window's projection: height 0 taken as 1 and an aspect of 0, which GLU refuses,
// leaving the identity on the projection; then the show's stack use, balanced.
void zeroAspectProjection() {
    clearScene();
    glViewport(0, 0, glCaseWidth, glCaseHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfView, 0.0, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(0.7f, 0.7f, 0.2f);
    glBegin(GL_QUADS);
    glVertex2f(-0.5f, 0.5f);
    glVertex2f(0.5f, 0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(-0.5f, -0.5f);
    glEnd();
    glColor3f(1.0f, 1.0f, 1.0f);
}

// A quad strip of more vertices than one 16-bit indexed draw reaches: 33,000 pairs at the band's
// first edge (quads of no area), then a band of 2,000 quads whose colour runs along it, which
// only a second draw can reach.
void longQuadStrip() {
    clearScene();
    perspective(glCaseWidth, glCaseHeight);
    glTranslatef(0.0f, 0.0f, -4.0f);
    const int emptyPairs = 33000;
    const int pairs = 2001;
    glBegin(GL_QUAD_STRIP);
    glColor3f(0.0f, 1.0f, 0.5f);
    for (int pair = 0; pair < emptyPairs; ++pair) {
        glVertex3f(-2.0f, 0.5f, 0.0f);
        glVertex3f(-2.0f, -0.5f, 0.0f);
    }
    for (int pair = 0; pair < pairs; ++pair) {
        const float along = static_cast<float>(pair) / (pairs - 1);
        const float x = -2.0f + 4.0f * along;
        const float wave = 0.3f * std::sin(6.0f * along);
        glColor3f(along, 1.0f - along, 0.5f);
        glVertex3f(x, 0.5f + wave, 0.0f);
        glVertex3f(x, -0.5f + wave, 0.0f);
    }
    glEnd();
    glColor3f(1.0f, 1.0f, 1.0f);
}

// More quads in one glBegin than one 16-bit indexed draw reaches: 16,400 quads of no area, then
// a 10 x 10 grid of squares, each of its own colour, which only a second draw can reach.
void manyQuads() {
    clearScene();
    perspective(glCaseWidth, glCaseHeight);
    glTranslatef(0.0f, 0.0f, -4.0f);
    const int emptyQuads = 16400;
    const int side = 10;
    const float cell = 2.4f / side;
    glBegin(GL_QUADS);
    for (int quad = 0; quad < emptyQuads * 4; ++quad) {
        glVertex2f(0.0f, 0.0f);
    }
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const float x = -1.2f + column * cell;
            const float y = -1.2f + row * cell;
            glColor3f(static_cast<float>(column) / side, static_cast<float>(row) / side,
                      static_cast<float>((row + column) % 3) / 2.0f);
            glVertex2f(x, y + cell);
            glVertex2f(x + cell, y + cell);
            glVertex2f(x + cell, y);
            glVertex2f(x, y);
        }
    }
    glEnd();
    glColor3f(1.0f, 1.0f, 1.0f);
}

// A pop from a stack of one entry: GL_STACK_UNDERFLOW, the matrix kept, the drawing unchanged.
void stackUnderflow() {
    clearScene();
    perspective(glCaseWidth, glCaseHeight);
    glTranslatef(0.3f, 0.2f, -3.0f);
    glPopMatrix();
    glColor3f(0.6f, 0.2f, 0.8f);
    square(0.5f);
    glColor3f(1.0f, 1.0f, 1.0f);
}

struct GlCase {
    const char* name;
    void (*draw)();
};

const GlCase glCases[] = {
    {"clear colour and depth", clearToColour},
    {"viewport and perspective", viewportAndPerspective},
    {"colours outside and inside glBegin", coloursOutsideAndInsideBegin},
    {"ribbon quad strips", ribbonQuadStrips},
    {"additive blending", additiveBlending},
    {"depth test less or equal", depthLessOrEqual},
    {"overlay pushed and popped", overlayPushAndPop},
    {"card RGBA modulated and added", cardRgba},
    {"card RGB rows of odd length", cardRgbOddRows},
    {"card with texture 0", cardWithTextureZero},
    {"incomplete texture", incompleteTexture},
    {"zero aspect projection", zeroAspectProjection},
    {"quad strip longer than one draw", longQuadStrip},
    {"more quads than one draw", manyQuads},
    {"matrix stack underflow", stackUnderflow},
};

// The state of a new context, in the parts the cases change.
void freshState() {
    glViewport(0, 0, glCaseWidth, glCaseHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBindTexture(GL_TEXTURE_2D, 0);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    while (glGetError() != GL_NO_ERROR) {
    }
}

} // namespace

extern "C" {

int glCaseCount() {
    return static_cast<int>(sizeof(glCases) / sizeof(glCases[0]));
}

const char* glCaseName(int index) {
    return glCases[index].name;
}

void drawGlCase(int index, GlCaseState* state) {
    freshState();
    glCases[index].draw();
    glFinish();
    state->error = glGetError();
    glGetFloatv(GL_MODELVIEW_MATRIX, state->modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, state->projection);
}
}
