// The flash check's plot: the flashes of each kind in the one second from each frame, against
// show time, with the limit drawn across and, shaded beneath, the largest share of the frame
// changing together (0 to 100 % up the plot), as an 8-bit RGB picture for a PNG.
#pragma once

#include <cstdint>
#include <vector>

#include "render/flash_check.h"

const int flashPlotWidth = 1000, flashPlotHeight = 260;

// Draws the plot of summary (flashPlotWidth x flashPlotHeight, top row first) into rgb.
void drawFlashPlot(const FlashSummary& summary, std::vector<uint8_t>* rgb);
