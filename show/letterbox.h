// Letterbox: the opaque black bars over the top and bottom sixth of every frame.
#pragma once

// Sets up the 640 x 480 overlay space (y down); drawLetterbox pops both matrices itself.
void beginOverlay();

// Draws both bars as the last layer of the frame and restores the scene's matrices. A C name,
// which the frame's tests replace at link time.
extern "C" void drawLetterbox();
