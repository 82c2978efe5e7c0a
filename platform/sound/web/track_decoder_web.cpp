// The sound core's decoder in a browser page: the page's own MP3 decoder (decodeAudioData)
// decodes the music frames of the image whole, without the encoder's tag frame, and the
// encoder delay with the decoder's and the padding are cut here as the Windows decoder cuts
// them, so that frame 0 is the first sample of the music and seeks are sample-exact.
#include "platform/sound/core/track_decoder.h"

#include <emscripten.h>

#include <algorithm>
#include <new>
#include <vector>

#include "platform/sound/core/mp3_layout.h"

namespace {

const int deviceChannels = 2;

// Decodes length bytes at data with the page's decoder at rateHz and keeps the result in the
// page until webTakeDecoded; the decoded frames, -1 when the page cannot decode them. Waits
// for the decoder (the show's thread sleeps meanwhile).
// clang-format off
EM_ASYNC_JS(double, webDecodeTrack, (const unsigned char* data, int length, int rateHz), {
    // decodeAudioData takes its buffer over: hand it a copy of the image.
    var bytes = HEAPU8.slice(data, data + length);
    try {
        var context = new OfflineAudioContext(2, 1, rateHz);
        Module.soundDecoded = await context.decodeAudioData(bytes.buffer);
    } catch (e) {
        Module.soundDecoded = null;
        return -1;
    }
    return Module.soundDecoded.length;
});
// clang-format on

// Writes frames decoded frames from frame `from` on to out as 16-bit interleaved stereo (a
// single channel to both sides) and lets the page's copy go.
// clang-format off
EM_JS(void, webTakeDecoded, (int16_t * out, double from, double frames), {
    var decoded = Module.soundDecoded;
    Module.soundDecoded = null;
    var left = decoded.getChannelData(0);
    var right = decoded.getChannelData(decoded.numberOfChannels > 1 ? 1 : 0);
    var at = out >> 1;
    // Full scale is 32768 below zero and 32767 above, as the page's output converts back.
    function sample(v) {
        var s = Math.round(v < 0 ? v * 32768 : v * 32767);
        return s > 32767 ? 32767 : s < -32768 ? -32768 : s;
    }
    for (var i = 0; i < frames; ++i) {
        HEAP16[at + 2 * i] = sample(left[from + i]);
        HEAP16[at + 2 * i + 1] = sample(right[from + i]);
    }
});
// clang-format on

} // namespace

struct TrackDecoder {
    std::vector<int16_t> samples; // the whole music, interleaved stereo
    int64_t frames;
    int64_t next;
};

TrackDecoder* openTrackDecoder(const unsigned char* data, int64_t length, int rateHz, bool) {
    Mp3Layout layout;
    if (data == nullptr || length <= 0 || rateHz <= 0 || !readMp3Layout(data, length, layout) ||
        layout.audioStart >= length || layout.rateHz <= 0) {
        return nullptr;
    }
    const double decoded = webDecodeTrack(data + layout.audioStart,
                                          static_cast<int>(length - layout.audioStart), rateHz);
    if (decoded <= 0) {
        return nullptr;
    }
    // The page decodes at rateHz: the tag's counts, in frames of the file's rate, follow.
    const double scale = static_cast<double>(rateHz) / layout.rateHz;
    const int64_t total = static_cast<int64_t>(decoded);
    const int64_t begin = std::min(static_cast<int64_t>(layout.skipFrames * scale + 0.5), total);
    const int64_t end =
        layout.lengthFrames >= 0
            ? std::min(begin + static_cast<int64_t>(layout.lengthFrames * scale + 0.5), total)
            : total;
    TrackDecoder* decoder = new (std::nothrow) TrackDecoder();
    if (decoder == nullptr) {
        webTakeDecoded(nullptr, 0, 0);
        return nullptr;
    }
    try {
        decoder->samples.resize(static_cast<size_t>(end - begin) * deviceChannels);
    } catch (const std::bad_alloc&) {
        webTakeDecoded(nullptr, 0, 0);
        delete decoder;
        return nullptr;
    }
    webTakeDecoded(decoder->samples.data(), static_cast<double>(begin),
                   static_cast<double>(end - begin));
    decoder->frames = end - begin;
    decoder->next = 0;
    return decoder;
}

void closeTrackDecoder(TrackDecoder* decoder) {
    delete decoder;
}

int64_t trackDecoderLength(const TrackDecoder* decoder) {
    return decoder->frames;
}

bool seekTrackDecoder(TrackDecoder* decoder, int64_t frame) {
    if (frame < 0 || frame > decoder->frames) {
        return false;
    }
    decoder->next = frame;
    return true;
}

int readTrackDecoder(TrackDecoder* decoder, int16_t* out, int frames) {
    const int64_t count =
        std::max<int64_t>(0, std::min<int64_t>(frames, decoder->frames - decoder->next));
    std::copy_n(decoder->samples.data() + decoder->next * deviceChannels, count * deviceChannels,
                out);
    decoder->next += count;
    return static_cast<int>(count);
}
