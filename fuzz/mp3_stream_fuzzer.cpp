// Fuzzes the sound core's decoder on libmpg123: open over a memory image, decode, seek, decode
// again.
// Input layout: one byte of options (bit 0: accurate length and seeking), three bytes of seek
// target in frames (little-endian), then the image itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "media/music.h"
#include "platform/sound/core/track_decoder.h"

namespace {

const int rateHz = mixingRateHz;
const size_t headerBytes = 4;
// At most this many frames are decoded before and after the seek (0.5 s each), so that a long
// valid stream does not slow the run down.
const int decodeLimitFrames = 22050;
const int chunkFrames = 1152;
int decodeUpTo(TrackDecoder* decoder, std::vector<int16_t>& buffer, int limit) {
    int total = 0;
    while (total < limit) {
        int got = readTrackDecoder(decoder, buffer.data(), chunkFrames);
        if (got < 0 || got > chunkFrames) {
            std::fprintf(stderr, "readTrackDecoder returned %d for %d frames\n", got, chunkFrames);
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
    std::vector<unsigned char> image(data + headerBytes, data + size);
    TrackDecoder* decoder = openTrackDecoder(image.empty() ? nullptr : image.data(),
                                             static_cast<int64_t>(image.size()), rateHz, accurate);
    if (decoder == nullptr) {
        return 0;
    }
    std::vector<int16_t> buffer(static_cast<size_t>(chunkFrames) * 2);
    decodeUpTo(decoder, buffer, decodeLimitFrames);
    if (seekTrackDecoder(decoder, seekFrame)) {
        decodeUpTo(decoder, buffer, decodeLimitFrames);
    }
    seekTrackDecoder(decoder, 0);
    decodeUpTo(decoder, buffer, chunkFrames);
    closeTrackDecoder(decoder);
    return 0;
}
