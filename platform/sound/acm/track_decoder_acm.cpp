// The sound core's decoder on Windows: the whole MP3 image decoded when the stream opens, by the
// system's ACM MP3 codec with the encoder's delay and padding cut, then read and sought in
// memory, sample-exact whether or not an exact length was asked for.
#include "platform/sound/core/track_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/sound/acm/mp3_acm.h"

struct TrackDecoder {
    DecodedTrack track;
    int64_t lengthFrames;
    int64_t nextFrame;
};

// A track at another rate than the device's is refused: the codec does not resample.
TrackDecoder* openTrackDecoder(const unsigned char* data, int64_t length, int rateHz, bool) {
    if (data == nullptr || length <= 0) {
        return nullptr;
    }
    TrackDecoder* decoder = new (std::nothrow) TrackDecoder();
    if (decoder == nullptr) {
        return nullptr;
    }
    if (!decodeMp3Image(data, length, decoder->track) || decoder->track.rateHz != rateHz) {
        delete decoder;
        return nullptr;
    }
    decoder->lengthFrames = static_cast<int64_t>(decoder->track.samples.size()) / deviceChannels;
    decoder->nextFrame = 0;
    return decoder;
}

void closeTrackDecoder(TrackDecoder* decoder) {
    delete decoder;
}

int64_t trackDecoderLength(const TrackDecoder* decoder) {
    return decoder->lengthFrames;
}

bool seekTrackDecoder(TrackDecoder* decoder, int64_t frame) {
    if (frame < 0 || frame > decoder->lengthFrames) {
        return false;
    }
    decoder->nextFrame = frame;
    return true;
}

int readTrackDecoder(TrackDecoder* decoder, int16_t* out, int frames) {
    const int64_t count =
        std::max<int64_t>(0, std::min<int64_t>(frames, decoder->lengthFrames - decoder->nextFrame));
    std::memcpy(out, decoder->track.samples.data() + decoder->nextFrame * deviceChannels,
                static_cast<size_t>(count) * deviceChannels * sizeof(int16_t));
    decoder->nextFrame += count;
    return static_cast<int>(count);
}
