// The show's track for the measurement, decoded as the show's own decoder does it (gapless,
// 16-bit stereo at 44.1 kHz), and mono sample runs for matching.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/music.h"

const int trackRateHz = mixingRateHz;

// The whole track as interleaved 16-bit stereo frames; false when it cannot be decoded.
bool decodeTrack(const std::string& path, std::vector<int16_t>& stereo);

// Interleaved 16-bit stereo as mono samples in [-1, 1).
std::vector<float> monoOf(const int16_t* stereo, size_t frames);
