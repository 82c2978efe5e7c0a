// Which show times a range of frames draws: frame i shows from + floor(i * 1000 / fps) whole
// milliseconds, for every i that stays at or below the last time.
#pragma once

#include <cstdint>

// Number of frames of the range fromMs..toMs (inclusive, fromMs <= toMs) at fps frames per s.
int64_t rangeFrameCount(int32_t fromMs, int32_t toMs, int fps);

// Show time of frame index of the range starting at fromMs.
int32_t rangeFrameMs(int32_t fromMs, int64_t index, int fps);
