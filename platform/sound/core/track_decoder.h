// The sound core's decoder: a compressed track over a memory image, decoded to the library's
// frames (frame_format.h) at the device's rate. Each system links one implementation (libmpg123 on
// Linux, the ACM codec on Windows, the browser's own decoder on the web).
#pragma once

#include <cstdint>

#include "platform/sound/core/frame_format.h"

struct TrackDecoder;

// Opens a decoder over length bytes at data; the bytes stay the caller's and must outlive the
// decoder. exactLength asks for the sample-exact length before the first frame is read (a scan
// of the whole image where the format needs one). Null when the image holds no music that
// decodes to stereo at rateHz.
TrackDecoder* openTrackDecoder(const unsigned char* data, int64_t length, int rateHz,
                               bool exactLength);

void closeTrackDecoder(TrackDecoder* decoder);

// The track's length in frames, -1 while unknown.
int64_t trackDecoderLength(const TrackDecoder* decoder);

// Moves the decoder to the given frame, sample-exact; false when it cannot.
bool seekTrackDecoder(TrackDecoder* decoder, int64_t frame);

// Decodes up to frames frames into out (2 samples a frame); returns the frames decoded, fewer
// only at the end of the music or on damage that ends it. A decoder that decodes ahead in the
// background (the page's) returns -1 while it has not reached these frames: nothing is read,
// and a later call reads them.
int readTrackDecoder(TrackDecoder* decoder, int16_t* out, int frames);
