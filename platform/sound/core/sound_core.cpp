// The sound library over any device backend: channels that mix playing streams, each stream's
// decoder and seeking (with the output's queue dropped, so that a seek is heard at once), the
// heard clock that maps the server's timing pairs to track frames, pause, and the silent real-time
// clock that takes over without a device, without a track, or once the server went away.
#include "platform/sound/sound.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "platform/present/present.h"
#include "platform/sound/core/sound_core.h"
#include "platform/sound/core/track_decoder.h"

namespace {

const int deviceChannels = 2;
const int64_t nsPerSecond = 1000000000;
const int64_t msPerSecond = 1000;
// After the output stalled (the clock held at the frames it had pulled), the position catches
// up with the music heard by at most this fraction of the time passed, and at most
// maxCatchUpMs in one reading, instead of jumping.
const double catchUpFraction = 0.1;
const double maxCatchUpMs = 4.0;

// Where a stream's track frame stood at the start of a pull: from deviceFrame on, the device
// plays the stream from trackFrame on; or, held, the stream waits at trackFrame for its decoder
// from deviceFrame on, silent.
struct Anchor {
    int64_t deviceFrame;
    int64_t trackFrame;
    bool held;
};

} // namespace

struct FSOUND_STREAM {
    TrackDecoder* decoder;
    std::vector<unsigned char> fileBytes; // the image of a stream opened by file name
    int64_t lengthFrames;                 // -1 while unknown
    int channel;                          // -1 while on no channel
    bool paused;
    // Changed only with coreMutex held.
    int64_t nextFrame;          // track frame of the next frame pulled
    bool decoderDone;           // nothing more to decode: the rest is silence
    int64_t placedFrame;        // heard while the device has not reached the first anchor
    std::deque<Anchor> anchors; // the stream's pulls since its placement, oldest first
    int64_t shownFrame;         // the latest frame reported: no report goes below it
    int64_t shownNs;            // the visible-frame time it was reported for
};

namespace {

struct Core {
    const SoundDevice* device; // the output that opened; null for none
    int rateHz;
    int64_t pulledFrames; // device frames pulled since the output opened
    bool gone;            // the server went away: the clock runs on in real time
    // A seek waits for the output to drop its queue: the pulls give silence meanwhile.
    bool dropping;
    int64_t drops; // the output's drops so far: a pair asked for before one is left out
    HeardFit fit;
};

// Guards everything the device's thread reaches: the core, the channels and every stream's
// playing state. Never held while calling into a backend.
std::mutex coreMutex;
// The library's own rate until FSOUND_Init sets the caller's (44.1 kHz, the usual default).
Core core = {nullptr, 44100, 0, false, false, 0, {}};
bool exitHandlerSet = false;

std::vector<FSOUND_STREAM*> channels;
std::vector<FSOUND_STREAM*> openStreams;
std::vector<int32_t> mixBuffer;
std::vector<int16_t> decodeBuffer;

// The clock of the null stream: milliseconds since its anchor (a visible-frame time), plus the
// base of the last seek.
struct SilentClock {
    bool anchored;
    int64_t anchorNs;
    int64_t baseMs;
};

SilentClock silentClock = {false, 0, 0};

int clampToInt(int64_t value) {
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

void anchorSilentClock(int64_t baseMs) {
    silentClock.anchored = true;
    silentClock.anchorNs = presentVisibleNs();
    silentClock.baseMs = baseMs;
}

int64_t silentPositionMs() {
    if (!silentClock.anchored) {
        anchorSilentClock(0);
    }
    int64_t passedNs = std::max<int64_t>(0, presentVisibleNs() - silentClock.anchorNs);
    return silentClock.baseMs + passedNs / (nsPerSecond / msPerSecond);
}

// First frame at or after ms milliseconds, so that the position read back is ms exactly.
int64_t frameAtMs(int64_t ms, int rateHz) {
    return (ms * rateHz + msPerSecond - 1) / msPerSecond;
}

// The device frame heard at ns, or a frame before every anchor while nothing was heard. While
// the output plays, never one it will not have pulled by then: what it has pulled now, and for
// a moment to come (a frame's time on screen) what it pulls meanwhile at its rate. An output
// that stalls holds the clock. coreMutex held.
double heardDeviceFrame(int64_t ns) {
    double frame = 0.0;
    if (!heardFrameAt(core.fit, ns, &frame)) {
        return -1.0;
    }
    const double meanwhile =
        static_cast<double>(std::max<int64_t>(0, ns - presentNowNs())) * core.rateHz / nsPerSecond;
    return core.gone ? frame : std::min(frame, static_cast<double>(core.pulledFrames) + meanwhile);
}

bool running(const FSOUND_STREAM* stream) {
    return stream->channel >= 0 && !stream->paused;
}

// The track frame heard at device frame deviceFrame: where the stream's pull there started,
// advanced by the frames since; the placed frame while the device has not reached its first
// pull. coreMutex held.
int64_t heardTrackFrame(FSOUND_STREAM* stream, double deviceFrame) {
    if (!running(stream)) {
        return stream->placedFrame;
    }
    const int64_t device = static_cast<int64_t>(std::floor(deviceFrame));
    while (stream->anchors.size() > 1 && stream->anchors[1].deviceFrame <= device) {
        stream->anchors.pop_front();
    }
    if (stream->anchors.empty() || stream->anchors.front().deviceFrame > device) {
        return stream->placedFrame;
    }
    const Anchor& anchor = stream->anchors.front();
    return anchor.held ? anchor.trackFrame : anchor.trackFrame + (device - anchor.deviceFrame);
}

// Once the server is gone nothing pulls: a running stream plays on from the device frame the
// clock stands at. coreMutex held.
void anchorWithoutDevice(FSOUND_STREAM* stream, int64_t trackFrame, int64_t atNs) {
    stream->anchors.clear();
    if (running(stream)) {
        const double device = heardDeviceFrame(atNs);
        stream->anchors.push_back({static_cast<int64_t>(std::floor(device)), trackFrame, false});
    }
}

// The server went away at atNs: the device frame clock runs on from where the fit stood, in
// real time, and every running stream with it. coreMutex held.
void enterGone(int64_t atNs) {
    core.gone = true;
    core.dropping = false;
    double frame = 0.0;
    if (!heardFrameAt(core.fit, atNs, &frame)) {
        addHeardPair(core.fit, {0, atNs});
    }
    for (FSOUND_STREAM* stream : channels) {
        if (stream != nullptr) {
            anchorWithoutDevice(stream, heardTrackFrame(stream, heardDeviceFrame(atNs)), atNs);
        }
    }
}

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

// Asks the output for a timing pair and takes it into the fit; notices a server gone. Called
// without coreMutex, which it takes.
void takeTiming() {
    const SoundDevice* device = nullptr;
    int64_t drops = 0;
    {
        std::lock_guard<std::mutex> hold(coreMutex);
        device = core.gone ? nullptr : core.device;
        drops = core.drops;
    }
    if (device == nullptr) {
        return;
    }
    TimingPair pair = {0, 0};
    const SoundTiming timing = device->timing(&pair.frame, &pair.ns);
    std::lock_guard<std::mutex> hold(coreMutex);
    if (timing == soundTimingPair && drops == core.drops) {
        addHeardPair(core.fit, pair);
    } else if (timing == soundTimingGone && !core.gone) {
        enterGone(soundNowNs());
    }
}

// The process ends with the music playing: stop the device's thread before anything it
// reads goes away.
void closeAtExit() {
    FSOUND_Close();
}

// The silent clock starts from 0 once the outputs have been tried, which can take a while.
signed char initOn(const SoundDevice* const* devices, int count, int mixRate, int channelCount) {
    FSOUND_Close();
    if (mixRate <= 0 || channelCount <= 0) {
        anchorSilentClock(0);
        return 0;
    }
    if (!exitHandlerSet) {
        exitHandlerSet = std::atexit(closeAtExit) == 0;
    }
    {
        std::lock_guard<std::mutex> hold(coreMutex);
        channels.assign(static_cast<size_t>(channelCount), nullptr);
        core.rateHz = mixRate;
        core.pulledFrames = 0;
        core.gone = false;
        core.dropping = false;
        resetHeardFit(core.fit, mixRate);
    }
    for (int i = 0; i < count; ++i) {
        if (devices[i]->open(mixRate)) {
            anchorSilentClock(0);
            std::lock_guard<std::mutex> hold(coreMutex);
            core.device = devices[i];
            return 1;
        }
    }
    anchorSilentClock(0);
    std::lock_guard<std::mutex> hold(coreMutex);
    channels.clear();
    return 0;
}

// Begins the drop of what the output keeps queued, after stream was placed: every other stream
// playing goes on from the frame heard now, and the pulls give silence until the output has
// dropped its queue. Returns the output to call drop on once coreMutex is released; nullptr
// where it cannot drop (none, gone, or an output without a drop). coreMutex held.
const SoundDevice* beginDrop(const FSOUND_STREAM* stream) {
    if (core.gone || core.device == nullptr || core.device->drop == nullptr) {
        return nullptr;
    }
    const double heard = heardDeviceFrame(soundNowNs());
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

} // namespace

void soundCoreDropped() {
    std::lock_guard<std::mutex> hold(coreMutex);
    core.dropping = false;
    ++core.drops;
    resetHeardFit(core.fit, core.rateHz);
}

int64_t soundNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

bool soundCoreInitOn(const SoundDevice* device, int mixRate, int maxSoftwareChannels) {
    return initOn(&device, 1, mixRate, maxSoftwareChannels) != 0;
}

bool soundCoreInitNamed(const char* name, int mixRate, int maxSoftwareChannels) {
    if (name == nullptr || *name == '\0') {
        return FSOUND_Init(mixRate, maxSoftwareChannels, 0) != 0;
    }
    for (int i = 0; i < soundDeviceCount; ++i) {
        if (std::strcmp(soundDeviceOrder[i]->name, name) == 0) {
            return soundCoreInitOn(soundDeviceOrder[i], mixRate, maxSoftwareChannels);
        }
    }
    return false;
}

const char* soundOutputName() {
    std::lock_guard<std::mutex> hold(coreMutex);
    return core.device != nullptr && !core.gone ? core.device->name : "";
}

bool soundCoreCompare(int64_t atNs, TimingPair* serverPair, double* heardFrame) {
    const SoundDevice* device = nullptr;
    int64_t drops = 0;
    {
        std::lock_guard<std::mutex> hold(coreMutex);
        device = core.gone ? nullptr : core.device;
        drops = core.drops;
    }
    if (device == nullptr ||
        device->timing(&serverPair->frame, &serverPair->ns) != soundTimingPair) {
        return false;
    }
    std::lock_guard<std::mutex> hold(coreMutex);
    if (drops != core.drops) {
        return false;
    }
    addHeardPair(core.fit, *serverPair);
    return heardFrameAt(core.fit, atNs, heardFrame);
}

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
    const int64_t now = soundNowNs();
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
