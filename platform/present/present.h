// When the frame about to be drawn will be seen: the clock the sound library samples so that a
// frame shows the music heard while it is on screen. Times are steady-clock nanoseconds.
#pragma once

#include <cstdint>

#include "platform/clock/steady_clock.h"

// The moment the next frame drawn will be visible, at the middle of its time on screen: never
// earlier than an earlier answer. Without presentation reports, the present moment. The first
// call after a frame was shown marks the start of the next frame's drawing.
int64_t presentVisibleNs();

// The latest answer of presentVisibleNs (0 before the first): the moment the last frame drawn
// was to be seen, at which the sound heard is the clock that frame showed.
int64_t presentLatestVisibleNs();

// Reported by the GL context's backend after each buffer swap: the frame drawn since the last
// report was seen at shownNs (the platform's presentation time where it gives one, else the
// moment the swap completed).
void presentFrameShown(int64_t shownNs);
