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

void drawGreyRibbon(float startMs, float fadeOutMs, float xAmplitude, float yAmplitude,
                    float zAmplitude);
void drawRedRibbon(float startMs, float fadeOutMs, float xAmplitude, float yAmplitude,
                   float zAmplitude);
