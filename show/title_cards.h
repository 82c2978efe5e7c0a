// Title cards: one textured square per picture that fades in and out while it slides.
#pragma once

// Draws card cardIndex (0 to 3) for the current showTimeMs; startMs in ms of show time. A C
// name, which the frame's tests replace at link time.
extern "C" void drawTitleCard(float startMs, int cardIndex);
