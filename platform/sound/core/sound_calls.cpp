// The sound library's public calls: initialisation, the streams opened over a memory image or a
// file, playing, pause, the position and seeking, each over the core's other pieces.
#include "platform/sound/sound.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

#include "platform/present/present.h"
#include "platform/sound/core/core_state.h"

namespace {

std::vector<FSOUND_STREAM*> openStreams;

// After the output stalled (the clock held at the frames it had pulled), the position catches
// up with the music heard by at most this fraction of the time passed, and at most
// maxCatchUpMs in one reading, instead of jumping.
const double catchUpFraction = 0.1;
const double maxCatchUpMs = 4.0;

int clampToInt(int64_t value) {
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// First frame at or after ms milliseconds, so that the position read back is ms exactly.
int64_t frameAtMs(int64_t ms, int rateHz) {
    return (ms * rateHz + msPerSecond - 1) / msPerSecond;
}

FSOUND_STREAM* streamOnChannel(int channel) {
    if (channel < 0 || static_cast<size_t>(channel) >= channels.size()) {
        return nullptr;
    }
    return channels[static_cast<size_t>(channel)];
}

int freeChannel(int wanted) {
    if (wanted == FSOUND_FREE) {
        for (size_t i = 0; i < channels.size(); ++i) {
            if (channels[i] == nullptr) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    return wanted >= 0 && static_cast<size_t>(wanted) < channels.size() &&
                   streamOnChannel(wanted) == nullptr
               ? wanted
               : -1;
}

bool readFile(const char* name, std::vector<unsigned char>& bytes) {
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr) {
        return false;
    }
    unsigned char buffer[64 * 1024];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(file);
    return true;
}

} // namespace

signed char FSOUND_SetOutput(int) {
    // Every output type plays on the first output of the build's order that opens.
    return 1;
}

signed char FSOUND_Init(int mixRate, int maxSoftwareChannels, unsigned int) {
    return initOn(soundDeviceOrder, soundDeviceCount, mixRate, maxSoftwareChannels);
}

void FSOUND_Close() {
    const SoundDevice* device = nullptr;
    {
        std::lock_guard<std::mutex> hold(coreMutex);
        device = core.device;
        core.device = nullptr;
    }
    if (device != nullptr) {
        device->close();
    }
    std::lock_guard<std::mutex> hold(coreMutex);
    channels.clear();
    for (FSOUND_STREAM* stream : openStreams) {
        closeTrackDecoder(stream->decoder);
        delete stream;
    }
    openStreams.clear();
    core.gone = false;
}

FSOUND_STREAM* FSOUND_Stream_Open(const char* nameOrData, unsigned int mode, int offset,
                                  int length) {
    int rateHz = 0;
    {
        std::lock_guard<std::mutex> hold(coreMutex);
        if (core.device == nullptr || nameOrData == nullptr || offset < 0) {
            return nullptr;
        }
        rateHz = core.rateHz;
    }
    FSOUND_STREAM* stream = new (std::nothrow) FSOUND_STREAM();
    if (stream == nullptr) {
        return nullptr;
    }
    const unsigned char* data = reinterpret_cast<const unsigned char*>(nameOrData) + offset;
    int64_t bytes = length;
    if ((mode & FSOUND_LOADMEMORY) == 0) {
        if (offset != 0 || !readFile(nameOrData, stream->fileBytes)) {
            delete stream;
            return nullptr;
        }
        data = stream->fileBytes.data();
        bytes = static_cast<int64_t>(stream->fileBytes.size());
    }
    stream->decoder = bytes > 0
                          ? openTrackDecoder(data, bytes, rateHz, (mode & FSOUND_MPEGACCURATE) != 0)
                          : nullptr;
    if (stream->decoder == nullptr) {
        delete stream;
        return nullptr;
    }
    stream->lengthFrames = trackDecoderLength(stream->decoder);
    stream->channel = -1;
    std::lock_guard<std::mutex> hold(coreMutex);
    openStreams.push_back(stream);
    return stream;
}

int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* stream, FSOUND_DSPUNIT*,
                         signed char startPaused) {
    int chosen = -1;
    bool queuedBefore = false;
    {
        std::lock_guard<std::mutex> hold(coreMutex);
        if (stream == nullptr || core.device == nullptr || stream->channel >= 0) {
            return -1;
        }
        chosen = freeChannel(channel);
        if (chosen < 0) {
            return -1;
        }
        stream->channel = chosen;
        stream->paused = startPaused != 0;
        channels[static_cast<size_t>(chosen)] = stream;
        placeStream(stream, 0);
        queuedBefore = core.pulledFrames > 0;
    }
    // A start is a placement at the track's first frame: what the output already holds
    // (silence; the page's output keeps 1.5 s) goes, so that the music's first frame is heard
    // next.
    if (startPaused == 0 && queuedBefore) {
        seekStream(stream, 0);
    }
    return chosen;
}

// Pausing holds the position where it was heard (never below a frame already reported) and
// resumes the music from that very frame. Both are heard at once where the output can drop its
// queue, as a seek is: otherwise the music queued before a pause plays on after it (1.5 s on
// the page's output), and a resume is heard only once that queue and the silence pulled while
// paused have played out.
signed char FSOUND_SetPaused(int channel, signed char paused) {
    takeTiming();
    const int64_t now = steadyNowNs();
    const SoundDevice* device = nullptr;
    {
        std::lock_guard<std::mutex> hold(coreMutex);
        FSOUND_STREAM* stream = streamOnChannel(channel);
        if (stream == nullptr) {
            return 0;
        }
        const bool pause = paused != 0;
        if (pause == stream->paused) {
            return 1;
        }
        const int64_t frame =
            std::max(heardTrackFrame(stream, heardDeviceFrame(now)), stream->shownFrame);
        stream->paused = pause;
        placeStream(stream, frame);
        // Nothing pulled yet: nothing queued to drop.
        if (core.pulledFrames > 0) {
            device = beginDrop(stream);
        }
    }
    if (device != nullptr) {
        device->drop();
    }
    return 1;
}

// The music heard while the next frame is on screen: the heard clock at that moment, mapped to
// the track, never below what was reported before, and catching up after a stall.
int FSOUND_Stream_GetTime(FSOUND_STREAM* stream) {
    if (stream == nullptr) {
        return clampToInt(silentPositionMs());
    }
    takeTiming();
    const int64_t visibleNs = presentVisibleNs();
    std::lock_guard<std::mutex> hold(coreMutex);
    const int64_t heard = heardTrackFrame(stream, heardDeviceFrame(visibleNs));
    const double passed = static_cast<double>(std::max<int64_t>(0, visibleNs - stream->shownNs)) *
                          core.rateHz / nsPerSecond;
    const double catchUp =
        std::min(passed * catchUpFraction, maxCatchUpMs * core.rateHz / msPerSecond);
    const int64_t limit = stream->shownFrame + static_cast<int64_t>(passed + catchUp);
    stream->shownFrame = std::max(stream->shownFrame, std::min(heard, limit));
    stream->shownNs = std::max(stream->shownNs, visibleNs);
    return clampToInt(stream->shownFrame * msPerSecond / core.rateHz);
}

// A negative target plays from the start; one past the end is silence on a running clock.
signed char FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms) {
    const int64_t target = ms < 0 ? 0 : ms;
    if (stream == nullptr) {
        anchorSilentClock(target);
        return 1;
    }
    int rateHz = 0;
    {
        std::lock_guard<std::mutex> hold(coreMutex);
        rateHz = core.rateHz;
    }
    seekStream(stream, frameAtMs(target, rateHz));
    return 1;
}
