// One MP3 stream of the sound library: a libmpg123 decoder reading a memory image (or a file)
// through a seekable reader, with the playback state that the device and the clock share.
#pragma once

#include <cstdint>

#include <mpg123.h>

#include "platform/sound/sound.h"

// A byte range that the decoder reads as if it were a file; the bytes stay the caller's.
struct MemoryImage {
    const unsigned char* data;
    int64_t length;
    int64_t position;
};

// Where a stream's clock stands: the track frame heard at the last device callback (or at the
// last seek), and the monotonic time of that callback. Guarded by the device's clock mutex.
struct StreamClock {
    int64_t baseFrame;
    bool anchored;    // a callback has handed frames since the last seek or resume
    int64_t anchorNs; // steady-clock time of that callback
    bool running;     // on a channel and not paused
};

struct FSOUND_STREAM {
    mpg123_handle* decoder;
    MemoryImage image;
    int rateHz;
    // Exact length in frames once scanned, -1 while unknown.
    int64_t lengthFrames;
    // Owned by the audio thread while the device runs; changed elsewhere only with the device
    // locked.
    int64_t nextFrame; // track frame of the next frame handed to the device
    bool decoderDone;  // nothing more to decode: the rest is silence
    int channel;       // -1 while on no channel
    bool paused;
    StreamClock clock;
};

// Opens a stream decoding to 16-bit stereo at rateHz. With FSOUND_LOADMEMORY, nameOrData is an
// image of length bytes starting offset bytes in; without, it is a file name (offset 0 only).
// With FSOUND_MPEGACCURATE the whole stream is scanned first, for exact length and seeking.
// Returns null when the data cannot be decoded to that format.
FSOUND_STREAM* openMp3Stream(const char* nameOrData, unsigned int mode, int offset, int length,
                             int rateHz);

void closeMp3Stream(FSOUND_STREAM* stream);

// Decodes up to frames stereo frames into out (interleaved); returns the frames decoded, fewer
// only at the end of the music or on an error that ends it.
int decodeFrames(FSOUND_STREAM* stream, int16_t* out, int frames);

// Moves the decoder to the given track frame; false when it cannot.
bool seekDecoder(FSOUND_STREAM* stream, int64_t frame);
