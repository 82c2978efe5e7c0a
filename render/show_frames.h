// Frames of the show in the renderer's own headless GL context, drawn by the show's own layers
// with the scene set-up of the show's window and the clock placed at each frame's time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/outcome.h"

// Opens a width x height context and prepares it as the show's window is prepared (viewport
// and projection, GL state, card textures from data/), without starting the music. A failure
// when no context can be had, with the GL layer's reason.
RenderOutcome openShowFrames(int width, int height);

// Draws the frame the show draws when the music stands at ms.
void drawShowFrame(int32_t ms);

// The frame as 8-bit RGB, top row first (width * height * 3 bytes).
void readShowFrameRgb(std::vector<uint8_t>& rgb);

// The frame as GL keeps it: 8-bit RGBA, bottom row first (width * height * 4 bytes into rgba).
void readShowFrameRgbaBottomUp(uint8_t* rgba);

void closeShowFrames();

// Loads the GL libraries ahead, in a process about to start drawing processes, which then
// share them instead of each loading and relocating the driver again.
void preloadShowFrames();

// The cores this process may run on: its CPU affinity (which taskset and a container's CPU set
// narrow), else the cores online; at least 1.
int usableCores();
