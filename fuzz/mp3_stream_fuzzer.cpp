// Fuzzes the sound layer's memory stream: open over a memory image, decode, seek, decode again.
// Input layout: one byte of options (bit 0: accurate length and seeking), three bytes of seek
// target in frames (little-endian), then the image itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/sound/mpg123/stream.h"

namespace {

const int rateHz = 44100;
const size_t headerBytes = 4;
// At most this many frames are decoded before and after the seek (0.5 s each), so that a long
// valid stream does not slow the run down.
const int decodeLimitFrames = 22050;
const int chunkFrames = 1152;
// The defaults of the show's stream mode besides the memory-image bit.
const unsigned int baseMode = FSOUND_LOADMEMORY | 0x130;

int decodeUpTo(FSOUND_STREAM* stream, std::vector<int16_t>& buffer, int limit) {
    int total = 0;
    while (total < limit) {
        int got = decodeFrames(stream, buffer.data(), chunkFrames);
        if (got < 0 || got > chunkFrames) {
            std::fprintf(stderr, "decodeFrames returned %d for %d frames\n", got, chunkFrames);
            std::abort();
        }
        total += got;
        if (got < chunkFrames) {
            break;
        }
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < headerBytes) {
        return 0;
    }
    const bool accurate = (data[0] & 1) != 0;
    const int64_t seekFrame = data[1] | (data[2] << 8) | (data[3] << 16);
    // The image is copied so that reads past its end land outside any valid allocation.
    std::vector<char> image(data + headerBytes, data + size);
    const unsigned int mode = baseMode | (accurate ? FSOUND_MPEGACCURATE : 0u);
    FSOUND_STREAM* stream = openMp3Stream(image.empty() ? nullptr : image.data(), mode, 0,
                                          static_cast<int>(image.size()), rateHz);
    if (stream == nullptr) {
        return 0;
    }
    std::vector<int16_t> buffer(static_cast<size_t>(chunkFrames) * 2);
    decodeUpTo(stream, buffer, decodeLimitFrames);
    if (seekDecoder(stream, seekFrame)) {
        decodeUpTo(stream, buffer, decodeLimitFrames);
    }
    seekDecoder(stream, 0);
    decodeUpTo(stream, buffer, chunkFrames);
    closeMp3Stream(stream);
    return 0;
}
