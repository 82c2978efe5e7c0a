// Frame composition: one whole frame of the show from the music position alone.
#pragma once

// Samples the show clock, draws every layer into the back buffer; 1 while the show goes on,
// 0 once it has ended.
int renderFrame();

// The ribbon layer of a frame at the current showTimeMs: every row of the schedule in order,
// each drawn as its variant.
void drawRibbonLayer();
