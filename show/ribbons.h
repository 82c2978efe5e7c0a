// Ribbons: additively blended bands along closed-form space curves, the first layer of every
// frame, drawn from the fixed schedule of eighteen rows.
#pragma once

enum RibbonVariant { greyRibbon, redRibbon };

// One row of the schedule: times in ms of show time, amplitudes in model units.
struct RibbonRow {
    RibbonVariant variant;
    float startMs;
    float fadeOutMs;
    float xAmplitude;
    float yAmplitude;
    float zAmplitude;
};

const int ribbonCount = 18;

// Nine grey rows, then nine red rows, in draw order.
extern const RibbonRow ribbonSchedule[ribbonCount];

// Draw one ribbon at showTimeMs into the current context, as one quad strip on the model-view
// matrix. Blending is always left set to (GL_SRC_ALPHA, GL_ONE); a ribbon that has not started
// leaves it enabled and touches nothing else, one that has leaves blending disabled, the
// colour white and its own transform loaded.
void drawGreyRibbon(float startMs, float fadeOutMs, float xAmplitude, float yAmplitude,
                    float zAmplitude);
void drawRedRibbon(float startMs, float fadeOutMs, float xAmplitude, float yAmplitude,
                   float zAmplitude);
