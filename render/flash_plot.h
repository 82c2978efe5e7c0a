// The flash check's plot: against show time, for the second ending at each frame, the share of
// the deciding area (the field-of-view window or the frame, whichever is larger) that flashes
// of each kind, and the share of the frame each frame's stripes cover, with the limits (25 %,
// and 40 % for still stripes) dashed across, as an 8-bit RGB picture for a PNG.
#pragma once

#include <cstdint>
#include <vector>

#include "render/flash_check.h"

const int flashPlotWidth = 1000, flashPlotHeight = 260;

// Draws the plot of check (flashPlotWidth x flashPlotHeight, top row first) into rgb.
void drawFlashPlot(const FlashCheck& check, std::vector<uint8_t>* rgb);
