// The mixer: each pull of the output filled with the playing streams' decoded music, added and
// clipped to 16 bits, each stream's anchors noted as it goes; the device frame count.
#include <algorithm>
#include <cstddef>

#include "platform/sound/core/core_state.h"

namespace {

std::vector<int32_t> mixBuffer;
std::vector<int16_t> decodeBuffer;

// Adds the stream's next frames to the mix: decoded music, then silence past its end. While
// the decoder has not reached the stream's next frame the stream adds silence and stays where
// it is, its clock held there until the music goes on. coreMutex held.
void mixStream(FSOUND_STREAM* stream, int frames) {
    int decoded = 0;
    if (!stream->decoderDone) {
        decoded = readTrackDecoder(stream->decoder, decodeBuffer.data(), frames);
        if (decoded < 0) {
            if (stream->anchors.empty() || !stream->anchors.back().held) {
                stream->anchors.push_back({core.pulledFrames, stream->nextFrame, true});
            }
            return;
        }
        stream->decoderDone = decoded < frames;
    }
    const Anchor continued = {core.pulledFrames, stream->nextFrame, false};
    if (stream->anchors.empty() || stream->anchors.back().held ||
        stream->anchors.back().trackFrame +
                (continued.deviceFrame - stream->anchors.back().deviceFrame) !=
            continued.trackFrame) {
        stream->anchors.push_back(continued);
    }
    for (int i = 0; i < decoded * deviceChannels; ++i) {
        mixBuffer[static_cast<size_t>(i)] += decodeBuffer[static_cast<size_t>(i)];
    }
    stream->nextFrame += frames;
}

} // namespace

void soundCorePull(int16_t* out, int frames) {
    std::lock_guard<std::mutex> hold(coreMutex);
    const size_t samples = static_cast<size_t>(frames) * deviceChannels;
    if (mixBuffer.size() < samples) {
        mixBuffer.resize(samples);
        decodeBuffer.resize(samples);
    }
    std::fill(mixBuffer.begin(), mixBuffer.begin() + static_cast<std::ptrdiff_t>(samples), 0);
    if (!core.gone) {
        for (FSOUND_STREAM* stream : channels) {
            if (stream != nullptr && !stream->paused && !core.dropping) {
                mixStream(stream, frames);
            }
        }
        core.pulledFrames += frames;
    }
    for (size_t i = 0; i < samples; ++i) {
        const int32_t value = mixBuffer[i];
        out[i] = static_cast<int16_t>(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
    }
}

int64_t soundCorePulledFrames() {
    std::lock_guard<std::mutex> hold(coreMutex);
    return core.pulledFrames;
}
