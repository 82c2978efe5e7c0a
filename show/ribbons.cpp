// Ribbons: the two ribbon variants, each drawn as one quad strip along a closed-form space
// curve, placed, coloured and faded by the show clock alone.
#include "show/ribbons.h"

#include <GL/gl.h>

#include <cmath>

#include "media/music.h"

namespace {

// What tells a grey ribbon from a red one. Every value is single precision.
struct RibbonLook {
    float red, green, blue;
    // Degrees per ms of show time of the rotation about the z axis.
    float spinDegreesPerMs;
    // Degrees added to the rotation about the y axis.
    float turnOffsetDegrees;
    // The tail of the curve window moves by tailFactor per ms and starts tailLength behind.
    float tailFactor;
    float tailLength;
};

// 0.0016666667f is the float nearest 1/600, 0.0020833334f the float nearest 1/480.
const RibbonLook greyLook = {0.6f, 0.6f, 0.6f, 0.0016666667f, 30.0f, 0.01f, 50.0f};
const RibbonLook redLook = {0.7f, 0.0f, 0.0f, 0.0020833334f, -463.0f, 0.0125f, 30.0f};

// Envelope lengths in ms of show time.
const float fadeInLengthMs = 5000.0f;
const float fadeOutLengthMs = 500.0f;

// Placement shared by both variants: model units and degrees per ms.
const float ribbonDistance = -7.0f;
const float turnDegreesPerMs = 0.0025f;
const float ribbonScale = 0.1f;

// The head of the curve window moves by headFactor per ms of elapsed time.
const float headFactor = 0.01f;
// The step of the curve parameter is the single-precision 0.02 widened to double.
const double curveStep = static_cast<double>(0.02f);
// Radians per unit of the curve parameter: the double nearest pi / 30.
const double radiansPerUnit = 0.10471975511965977;
// Curve weights: sin 3θ in y, sin 4θ and sin 6θ in z.
const double ySin3Weight = 10.0;
const double zSin4Weight = 4.0;
const double zSin6Weight = 2.0;
// Height of the band in model units.
const double bandHeight = 2.0;

// 0 while t < startMs, 1 once t >= single(startMs + length), the double quotient rounded to
// single precision in between.
float fadeFactorOverLength(float t, float startMs, float lengthMs) {
    const float endMs = static_cast<float>(static_cast<double>(startMs) + lengthMs);
    if (t < startMs) {
        return 0.0f;
    }
    if (t >= endMs) {
        return 1.0f;
    }
    return static_cast<float>((static_cast<double>(t) - startMs) /
                              (static_cast<double>(endMs) - startMs));
}

// Loads this ribbon's model-view transform: away from the eye, spun about z, turned about y,
// scaled down. The angles follow the show time itself, so one variant shares one orientation.
void placeRibbon(const RibbonLook& look, float t) {
    const float spinDegrees = static_cast<float>(static_cast<double>(t) * look.spinDegreesPerMs);
    const float turnDegrees =
        static_cast<float>(static_cast<double>(t) * turnDegreesPerMs + look.turnOffsetDegrees);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, ribbonDistance);
    glRotatef(spinDegrees, 0.0f, 0.0f, 1.0f);
    glRotatef(turnDegrees, 0.0f, 1.0f, 0.0f);
    glScalef(ribbonScale, ribbonScale, ribbonScale);
}

struct Amplitudes {
    double x, y, z;
};

// One step of the strip at curve parameter u: the top and bottom of the band, each pair sent
// twice. 3θ comes from the double θ, the other multiples from θ rounded to single precision;
// each sine and cosine is taken once, and each coordinate is rounded once at its end.
void emitStep(double u, const Amplitudes& amplitude) {
    const double theta = u * radiansPerUnit;
    const double thetaS = static_cast<float>(theta);
    const double sin3 = std::sin(3.0 * theta);
    const double cos3 = std::cos(3.0 * theta);
    const double sin4 = std::sin(4.0 * thetaS);
    const double cos4 = std::cos(4.0 * thetaS);
    const float x =
        static_cast<float>((cos3 + std::cos(thetaS)) * amplitude.x + std::cos(2.0 * thetaS) + cos4);
    const float y = static_cast<float>(amplitude.y * std::sin(thetaS) + ySin3Weight * sin3);
    const float z = static_cast<float>(std::sin(2.5 * thetaS) * sin3 * amplitude.z +
                                       zSin4Weight * sin4 - zSin6Weight * std::sin(6.0 * thetaS));
    const float yBottom = static_cast<float>(static_cast<double>(y) - bandHeight);
    glVertex3f(x, y, z);
    glVertex3f(x, yBottom, z);
    glVertex3f(x, y, z);
    glVertex3f(x, yBottom, z);
}

// Walks the curve window from its tail to its head; an empty window gives no step.
void emitCurveWindow(const RibbonLook& look, double elapsedMs, const Amplitudes& amplitude) {
    const double head = elapsedMs * headFactor;
    const double tail = elapsedMs * look.tailFactor - look.tailLength;
    for (double u = tail; u < head; u = u + curveStep) {
        emitStep(u, amplitude);
    }
}

void drawRibbon(const RibbonLook& look, float startMs, float fadeOutMs, float xAmplitude,
                float yAmplitude, float zAmplitude) {
    const float t = showTimeMs;
    const float fadeIn = fadeFactorOverLength(t, startMs, fadeInLengthMs);
    const float fadeOut = fadeFactorOverLength(t, fadeOutMs, fadeOutLengthMs);
    // Blending is set even when the ribbon has not started.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    if (!(t > startMs)) {
        return;
    }
    placeRibbon(look, t);
    const float alpha = static_cast<float>((1.0 - fadeOut) * fadeIn);
    glColor4f(look.red, look.green, look.blue, alpha);
    glBegin(GL_QUAD_STRIP);
    // A faded-out ribbon emits no vertex at any step, so its walk is skipped whole.
    if (fadeOut < 1.0f) {
        emitCurveWindow(look, static_cast<double>(t) - startMs,
                        Amplitudes{xAmplitude, yAmplitude, zAmplitude});
    }
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
}

} // namespace

void drawGreyRibbon(float startMs, float fadeOutMs, float xAmplitude, float yAmplitude,
                    float zAmplitude) {
    drawRibbon(greyLook, startMs, fadeOutMs, xAmplitude, yAmplitude, zAmplitude);
}

void drawRedRibbon(float startMs, float fadeOutMs, float xAmplitude, float yAmplitude,
                   float zAmplitude) {
    drawRibbon(redLook, startMs, fadeOutMs, xAmplitude, yAmplitude, zAmplitude);
}
