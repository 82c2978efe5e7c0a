// A page that decodes the show's track with the page's decoder as music start opens it, and
// keeps what it read for the test to compare: first from a target far into the music, sought at
// once (before the pieces there are in), then the whole music from frame 0. Module.decoderPage
// gets the layout (audioStart, skipFrames, lengthFrames), the decoder's length, and each read
// as {from, samples (Int16Array, interleaved stereo), waits (reads that found the piece not in
// yet)}.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/music.h"
#include "platform/sound/core/mp3_layout.h"
#include "platform/sound/core/track_decoder.h"

namespace {

const int rateHz = mixingRateHz;
const int readFrames = 4096;
// The far target: this many frames before the end, and the frames read from it (2 s).
const int64_t farBeforeEndFrames = 8 * rateHz;
const int64_t farReadFrames = 2 * rateHz;

// clang-format off
EM_ASYNC_JS(void, waitForTrack, (), {
    Module.decoderPage = {reads : []};
    await Module.waitForTrack();
});

EM_ASYNC_JS(void, pauseBriefly, (), {
    await new Promise(function(resolve) { setTimeout(resolve, 2); });
});

EM_JS(void, publishLayout, (double audioStart, double skipFrames, double lengthFrames,
                            double decoderLength), {
    Object.assign(Module.decoderPage, {audioStart : audioStart, skipFrames : skipFrames,
                                       lengthFrames : lengthFrames, length : decoderLength});
});

EM_JS(void, publishRead, (double from, const int16_t* samples, int frames, int waits), {
    Module.decoderPage.reads.push({from : from, waits : waits,
                                   samples : HEAP16.slice(samples >> 1, (samples >> 1) + 2 * frames)});
});

EM_JS(void, publishDone, (int ok), { Module.decoderPage.done = ok; });
// clang-format on

// Reads up to frames frames from the decoder's place, waiting while the pieces are not in.
void readAndPublish(TrackDecoder* decoder, int64_t from, int64_t frames) {
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
    int64_t got = 0;
    int waits = 0;
    while (got < frames) {
        const int want = static_cast<int>(std::min<int64_t>(readFrames, frames - got));
        const int read = readTrackDecoder(decoder, samples.data() + got * 2, want);
        if (read < 0) {
            ++waits;
            pauseBriefly();
            continue;
        }
        got += read;
        if (read < want) {
            break;
        }
    }
    publishRead(static_cast<double>(from), samples.data(), static_cast<int>(got), waits);
}

} // namespace

int main() {
    waitForTrack();
    FILE* file = std::fopen((std::string("data/") + musicFileName).c_str(), "rb");
    std::vector<unsigned char> bytes;
    if (file != nullptr) {
        unsigned char buffer[65536];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        std::fclose(file);
    }
    Mp3Layout layout;
    TrackDecoder* decoder =
        bytes.empty()
            ? nullptr
            : openTrackDecoder(bytes.data(), static_cast<int64_t>(bytes.size()), rateHz, true);
    if (decoder == nullptr ||
        !readMp3Layout(bytes.data(), static_cast<int64_t>(bytes.size()), layout)) {
        publishDone(0);
        return 0;
    }
    const int64_t length = trackDecoderLength(decoder);
    publishLayout(static_cast<double>(layout.audioStart), static_cast<double>(layout.skipFrames),
                  static_cast<double>(layout.lengthFrames), static_cast<double>(length));
    const int64_t far = length - farBeforeEndFrames;
    seekTrackDecoder(decoder, far);
    readAndPublish(decoder, far, farReadFrames);
    seekTrackDecoder(decoder, 0);
    readAndPublish(decoder, 0, length + readFrames);
    closeTrackDecoder(decoder);
    publishDone(1);
    return 0;
}
