// Title cards: one square textured with a card picture, facing the viewer at a fixed depth,
// faded in over 5000 ms and out over the next 3000 ms while it slides right, and added over
// whatever lies behind it.
#include "show/title_cards.h"

#include <GL/gl.h>

#include "media/cards.h"
#include "media/music.h"

namespace {

// Times in ms of show time, counted from the card's start.
const float fadeInLengthMs = 5000.0f;
const float fadeOutEndMs = 8000.0f;
// x offset per unit of the two fade factors together: the float nearest 1/9.
const float slideStep = 0.11111111f;
const float restX = 0.1f;
const float cardDepth = -2.8f;
const float halfSize = 1.0f;

// 0 while t < s, 1 once t >= e, else (t - s) / (e - s) computed in double, stored in single.
float fadeFactorToEnd(float t, float s, float e) {
    if (t < s) {
        return 0.0f;
    }
    if (t >= e) {
        return 1.0f;
    }
    return static_cast<float>((static_cast<double>(t) - s) / (static_cast<double>(e) - s));
}

void drawCardQuad() {
    // Texture row t = 0 holds the picture's top row, so the picture shows upright.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-halfSize, halfSize);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(halfSize, halfSize);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(halfSize, -halfSize);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-halfSize, -halfSize);
    glEnd();
}

} // namespace

void drawTitleCard(float startMs, int cardIndex) {
    const float t = showTimeMs;
    // Both bounds rounded to single precision before they are compared or subtracted.
    const float fadeInEnd = startMs + fadeInLengthMs;
    const float fadeOutEnd = startMs + fadeOutEndMs;
    const float fadeIn = fadeFactorToEnd(t, startMs, fadeInEnd);
    const float fadeOut = fadeFactorToEnd(t, fadeInEnd, fadeOutEnd);
    const float x = static_cast<float>((static_cast<double>(fadeIn) + fadeOut) * slideStep + restX);
    const float alpha = static_cast<float>(static_cast<double>(fadeIn) * (1.0 - fadeOut));

    glLoadIdentity();
    glTranslatef(x, 0.0f, cardDepth);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    // Name 0, a picture that failed to load, binds GL's default texture: a plain white square.
    glBindTexture(GL_TEXTURE_2D, cardTextures[cardIndex]);
    drawCardQuad();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
