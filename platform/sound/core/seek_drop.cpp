// Seek and drop: a stream placed at a frame (decoder and clock together), and the output's queue
// dropped so that a seek, a pause or a resume is heard at once where the output can drop it.
#include <algorithm>

#include "platform/present/present.h"
#include "platform/sound/core/core_state.h"

// Places the stream at frame, decoder and clock together. coreMutex held.
void placeStream(FSOUND_STREAM* stream, int64_t frame) {
    stream->nextFrame = frame;
    const bool pastEnd = stream->lengthFrames >= 0 && frame >= stream->lengthFrames;
    stream->decoderDone = pastEnd || !seekTrackDecoder(stream->decoder, frame);
    stream->placedFrame = frame;
    stream->shownFrame = frame;
    stream->shownNs = presentVisibleNs();
    stream->anchors.clear();
    if (core.gone) {
        anchorWithoutDevice(stream, frame, presentVisibleNs());
    }
}

// Begins the drop of what the output keeps queued, after stream was placed: every other stream
// playing goes on from the frame heard now, and the pulls give silence until the output has
// dropped its queue. Returns the output to call drop on once coreMutex is released; nullptr
// where it cannot drop (none, gone, or an output without a drop). coreMutex held.
const SoundDevice* beginDrop(const FSOUND_STREAM* stream) {
    if (core.gone || core.device == nullptr || core.device->drop == nullptr) {
        return nullptr;
    }
    const double heard = heardDeviceFrame(steadyNowNs());
    for (FSOUND_STREAM* other : channels) {
        if (other != nullptr && other != stream && running(other)) {
            placeStream(other, std::max(heardTrackFrame(other, heard), other->shownFrame));
        }
    }
    core.dropping = true;
    return core.device;
}

// The stream placed at frame by a seek. Where the stream plays on an output that can drop its
// queue, the queue goes: every other stream playing goes on from the frame heard now, the pulls
// give silence until the output has dropped it (soundCoreDropped), and the heard clock starts
// afresh from the output's pairs after that, holding the seek's target until the output plays
// it. Called without coreMutex, which it takes.
void seekStream(FSOUND_STREAM* stream, int64_t frame) {
    const SoundDevice* device = nullptr;
    {
        std::lock_guard<std::mutex> hold(coreMutex);
        placeStream(stream, frame);
        if (!running(stream)) {
            return;
        }
        device = beginDrop(stream);
    }
    if (device != nullptr) {
        device->drop();
    }
}

void soundCoreDropped() {
    std::lock_guard<std::mutex> hold(coreMutex);
    core.dropping = false;
    forgetReports();
    resetHeardFit(core.fit, core.rateHz);
}
