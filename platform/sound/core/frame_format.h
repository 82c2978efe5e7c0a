// The one format of the sound library's frames, which every decoder gives, the core mixes and
// every output plays: interleaved 16-bit stereo at the mixing rate.
#pragma once

#include <cstdint>

// Samples in a frame, and bytes in a frame of 16-bit samples.
const int deviceChannels = 2;
const int bytesPerFrame = deviceChannels * static_cast<int>(sizeof(int16_t));
