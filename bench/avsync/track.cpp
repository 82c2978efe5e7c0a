// The track for the measurement through the sound library's own decoder, as the show decodes it.
#include "bench/avsync/track.h"

#include <fstream>
#include <iterator>

#include "platform/sound/core/track_decoder.h"

namespace {

// Reads a whole file into memory, decodes it block by block into interleaved stereo samples, and
// averages such samples into mono floats.
const int channels = 2;
const int blockFrames = 4096;
const float int16Scale = 1.0f / 32768.0f;

} // namespace

bool decodeTrack(const std::string& path, std::vector<int16_t>& stereo) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> image((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    TrackDecoder* decoder =
        openTrackDecoder(image.empty() ? nullptr : image.data(), static_cast<int64_t>(image.size()),
                         trackRateHz, false);
    if (decoder == nullptr) {
        return false;
    }
    std::vector<int16_t> block(static_cast<size_t>(blockFrames) * channels);
    for (;;) {
        const int frames = readTrackDecoder(decoder, block.data(), blockFrames);
        // Only the frames just read are appended, so what an earlier read left in the rest of the
        // block stays out. A short read, zero frames included, ends the loop.
        stereo.insert(stereo.end(), block.begin(), block.begin() + frames * channels);
        if (frames < blockFrames) {
            break;
        }
    }
    closeTrackDecoder(decoder);
    return !stereo.empty();
}

std::vector<float> monoOf(const int16_t* stereo, size_t frames) {
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i) {
        // Halving the sum keeps the mean in range: -32768 on both sides gives -1.0, and 32767 on
        // both gives 32767/32768.
        mono[i] = (static_cast<float>(stereo[2 * i]) + stereo[2 * i + 1]) * int16Scale * 0.5f;
    }
    return mono;
}
