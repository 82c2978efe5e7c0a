// Decoding of an MP3 memory image to 16-bit stereo PCM through the system's ACM MP3 codec,
// gapless: the encoder delay and padding of the encoder's tag are cut, so that frame 0 is the
// first sample of the music and the length is the music's own.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sound/core/mp3_layout.h"

// A whole decoded track: interleaved left/right samples, frames = samples / 2.
struct DecodedTrack {
    int rateHz = 0;
    std::vector<int16_t> samples;
};

// Decodes the image into track at the stream's own rate. False when it holds no Layer III
// music the codec can decode.
bool decodeMp3Image(const unsigned char* data, int64_t length, DecodedTrack& track);
