// Ribbons: additively blended bands along closed-form space curves, the first layer of every
// frame, drawn from the timeline's schedule of eighteen rows.
#pragma once

// The two layers' entry points have C names: the frame's tests put recorders in their place
// by these names at link time.
extern "C" {
// Draw one ribbon at showTimeMs into the current context, as one quad strip on the model-view
// matrix. Blending is always left set to (GL_SRC_ALPHA, GL_ONE); a ribbon that has not started
// leaves it enabled and touches nothing else, one that has leaves blending disabled, the
// colour white and its own transform loaded.
void drawGreyRibbon(float startMs, float fadeOutMs, float xAmplitude, float yAmplitude,
                    float zAmplitude);
void drawRedRibbon(float startMs, float fadeOutMs, float xAmplitude, float yAmplitude,
                   float zAmplitude);
}
