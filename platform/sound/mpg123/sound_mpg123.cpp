// The sound library over SDL2's audio device: channels that mix playing MP3 streams, and each
// stream's clock, which reports the music heard. Without a stream (null) the clock is a silent
// one that runs in real time, so a show without music still plays and seeks.
#include "platform/sound/sound.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/sound/mpg123/stream.h"

namespace {

// Device buffer in frames: 2048 at 44.1 kHz is 46.4 ms, the step the clock smooths over and
// the most a seek waits before it is heard.
const int deviceBufferFrames = 2048;
const int deviceChannels = 2;
const int64_t nsPerSecond = 1000000000;
const int64_t msPerSecond = 1000;

struct Device {
    SDL_AudioDeviceID id;
    int rateHz;
    int bufferFrames;
    bool audioStarted; // the SDL audio subsystem is initialised by us
};

Device device = {0, 44100, deviceBufferFrames, false};
bool exitHandlerSet = false;

// Streams by channel (null: free) and every open stream; changed only with the device locked.
std::vector<FSOUND_STREAM*> channels;
std::vector<FSOUND_STREAM*> openStreams;
// Mixing buffers of the audio thread, sized at device open.
std::vector<int32_t> mixBuffer;
std::vector<int16_t> decodeBuffer;

// Guards every StreamClock: the audio thread sets them, the main thread reads them.
std::mutex clockMutex;

// The clock of the null stream: milliseconds since its anchor, plus the base of the last seek.
struct SilentClock {
    bool anchored;
    int64_t anchorNs;
    int64_t baseMs;
};

SilentClock silentClock = {false, 0, 0};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int clampToInt(int64_t value) {
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

void anchorSilentClock(int64_t baseMs) {
    silentClock.anchored = true;
    silentClock.anchorNs = nowNs();
    silentClock.baseMs = baseMs;
}

int64_t silentPositionMs() {
    if (!silentClock.anchored) {
        anchorSilentClock(0);
    }
    return silentClock.baseMs + (nowNs() - silentClock.anchorNs) / (nsPerSecond / msPerSecond);
}

// The track frame heard now: the frame of the last callback's buffer start, advanced by the
// time since that callback, at most one device buffer. Caller holds clockMutex.
int64_t heardFrame(const StreamClock& clock, int rateHz, int64_t atNs) {
    if (!clock.running || !clock.anchored) {
        return clock.baseFrame;
    }
    int64_t advanced = (atNs - clock.anchorNs) * rateHz / nsPerSecond;
    if (advanced > device.bufferFrames) {
        advanced = device.bufferFrames;
    }
    return clock.baseFrame + (advanced > 0 ? advanced : 0);
}

// First frame at or after ms milliseconds, so that the position read back is ms exactly.
int64_t frameAtMs(int64_t ms, int rateHz) {
    return (ms * rateHz + msPerSecond - 1) / msPerSecond;
}

// Places the stream at frame, decoder and clock together; caller holds the device lock.
void placeStream(FSOUND_STREAM* stream, int64_t frame, bool running) {
    stream->nextFrame = frame;
    bool pastEnd = stream->lengthFrames >= 0 && frame >= stream->lengthFrames;
    stream->decoderDone = pastEnd || !seekDecoder(stream, frame);
    std::lock_guard<std::mutex> hold(clockMutex);
    stream->clock.baseFrame = frame;
    stream->clock.anchored = false;
    stream->clock.running = running;
}

// Hands the stream's next buffer to the mix: decoded music, then silence past its end.
void mixStream(FSOUND_STREAM* stream, int frames, int64_t callbackNs) {
    int decoded = 0;
    if (!stream->decoderDone) {
        decoded = decodeFrames(stream, decodeBuffer.data(), frames);
        stream->decoderDone = decoded < frames;
    }
    for (int i = 0; i < decoded * deviceChannels; ++i) {
        mixBuffer[static_cast<size_t>(i)] += decodeBuffer[static_cast<size_t>(i)];
    }
    std::lock_guard<std::mutex> hold(clockMutex);
    stream->clock.baseFrame = stream->nextFrame;
    stream->clock.anchorNs = callbackNs;
    stream->clock.anchored = true;
    stream->nextFrame += frames;
}

void SDLCALL fillDeviceBuffer(void*, Uint8* out, int bytes) {
    int frames = bytes / (deviceChannels * static_cast<int>(sizeof(int16_t)));
    int64_t callbackNs = nowNs();
    std::fill(mixBuffer.begin(), mixBuffer.end(), 0);
    for (FSOUND_STREAM* stream : channels) {
        if (stream != nullptr && !stream->paused) {
            mixStream(stream, frames, callbackNs);
        }
    }
    int16_t* samples = reinterpret_cast<int16_t*>(out);
    for (int i = 0; i < frames * deviceChannels; ++i) {
        int32_t value = mixBuffer[static_cast<size_t>(i)];
        samples[i] = static_cast<int16_t>(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
    }
}

bool openDevice(int rateHz) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    device.audioStarted = true;
    SDL_AudioSpec wanted = {};
    wanted.freq = rateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = deviceChannels;
    wanted.samples = deviceBufferFrames;
    wanted.callback = fillDeviceBuffer;
    SDL_AudioSpec obtained = {};
    device.id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device.id == 0) {
        return false;
    }
    device.rateHz = obtained.freq;
    device.bufferFrames = obtained.samples;
    mixBuffer.assign(static_cast<size_t>(obtained.samples) * deviceChannels, 0);
    decodeBuffer.assign(static_cast<size_t>(obtained.samples) * deviceChannels, 0);
    SDL_PauseAudioDevice(device.id, 0);
    return true;
}

void closeDevice() {
    if (device.id != 0) {
        SDL_CloseAudioDevice(device.id);
        device.id = 0;
    }
    if (device.audioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        device.audioStarted = false;
    }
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
    return wanted >= 0 && streamOnChannel(wanted) == nullptr &&
                   static_cast<size_t>(wanted) < channels.size()
               ? wanted
               : -1;
}

// The process ends with the music playing: stop the audio thread before anything it reads
// goes away.
void closeAtExit() {
    FSOUND_Close();
}

} // namespace

signed char FSOUND_SetOutput(int) {
    // Every output type plays on SDL's default audio device.
    return 1;
}

signed char FSOUND_Init(int mixRate, int maxSoftwareChannels, unsigned int) {
    FSOUND_Close();
    anchorSilentClock(0);
    if (mixRate <= 0 || maxSoftwareChannels <= 0) {
        return 0;
    }
    if (!exitHandlerSet) {
        exitHandlerSet = std::atexit(closeAtExit) == 0;
    }
    channels.assign(static_cast<size_t>(maxSoftwareChannels), nullptr);
    if (!openDevice(mixRate)) {
        closeDevice();
        channels.clear();
        return 0;
    }
    return 1;
}

void FSOUND_Close() {
    closeDevice();
    channels.clear();
    for (FSOUND_STREAM* stream : openStreams) {
        closeMp3Stream(stream);
    }
    openStreams.clear();
}

FSOUND_STREAM* FSOUND_Stream_Open(const char* nameOrData, unsigned int mode, int offset,
                                  int length) {
    if (device.id == 0) {
        return nullptr;
    }
    FSOUND_STREAM* stream = openMp3Stream(nameOrData, mode, offset, length, device.rateHz);
    if (stream != nullptr) {
        openStreams.push_back(stream);
    }
    return stream;
}

int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* stream, FSOUND_DSPUNIT*,
                         signed char startPaused) {
    if (stream == nullptr || device.id == 0 || stream->channel >= 0) {
        return -1;
    }
    int chosen = freeChannel(channel);
    if (chosen < 0) {
        return -1;
    }
    SDL_LockAudioDevice(device.id);
    stream->channel = chosen;
    stream->paused = startPaused != 0;
    placeStream(stream, 0, !stream->paused);
    channels[static_cast<size_t>(chosen)] = stream;
    SDL_UnlockAudioDevice(device.id);
    return chosen;
}

// Pausing holds the position where it was heard and resumes the music from that very frame.
signed char FSOUND_SetPaused(int channel, signed char paused) {
    FSOUND_STREAM* stream = streamOnChannel(channel);
    if (stream == nullptr) {
        return 0;
    }
    SDL_LockAudioDevice(device.id);
    bool pause = paused != 0;
    if (pause != stream->paused) {
        int64_t frame = stream->clock.baseFrame;
        {
            std::lock_guard<std::mutex> hold(clockMutex);
            frame = heardFrame(stream->clock, stream->rateHz, nowNs());
        }
        stream->paused = pause;
        placeStream(stream, frame, !pause);
    }
    SDL_UnlockAudioDevice(device.id);
    return 1;
}

int FSOUND_Stream_GetTime(FSOUND_STREAM* stream) {
    if (stream == nullptr) {
        return clampToInt(silentPositionMs());
    }
    int64_t frame = 0;
    {
        std::lock_guard<std::mutex> hold(clockMutex);
        frame = heardFrame(stream->clock, stream->rateHz, nowNs());
    }
    return clampToInt(frame * msPerSecond / stream->rateHz);
}

// A negative target plays from the start; one past the end is silence on a running clock.
signed char FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms) {
    int64_t target = ms < 0 ? 0 : ms;
    if (stream == nullptr) {
        anchorSilentClock(target);
        return 1;
    }
    if (device.id != 0) {
        SDL_LockAudioDevice(device.id);
    }
    placeStream(stream, frameAtMs(target, stream->rateHz), stream->clock.running);
    if (device.id != 0) {
        SDL_UnlockAudioDevice(device.id);
    }
    return 1;
}
