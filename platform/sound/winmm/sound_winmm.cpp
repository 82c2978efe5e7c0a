// The sound library over the Windows multimedia wave output (winmm waveOut): channels that mix
// playing MP3 streams, each decoded whole by the ACM MP3 codec, and each stream's clock, taken
// from the samples the device reports as played and smoothed between its reports. Without a
// stream (null) the clock is a silent one that runs in real time, so a show without music
// still plays and seeks.
#include "platform/sound/sound.h"

#include <windows.h>
#include <mmsystem.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <vector>

#include "platform/sound/winmm/mp3_acm.h"

namespace {

// Device blocks in frames: 2048 at 44.1 kHz is 46.4 ms, the most the clock runs ahead of the
// device's last report. Four of them keep 186 ms queued against a late feeder thread.
const int blockFrames = 2048;
const int blockCount = 4;
const int deviceChannels = 2;
const int64_t msPerSecond = 1000;
// The most a reading moves beyond the time since the one before, while it catches up with the
// device's report.
const int64_t maxLeadMs = 5;
// The feeder looks at the blocks at least this often: Wine signals the done event late enough
// for the device to run dry (its position then ran at two thirds of real time).
const DWORD feederPollMs = 5;

// A drop of the device's 32-bit sample count by more than this is its wrap.
const DWORD wrapJumpFrames = 0x80000000u;

// Where a stream's track frame stood at the start of a block written to the device.
struct Anchor {
    int64_t deviceFrame;
    int64_t trackFrame;
};

// The reading handed out last, and the device report it is smoothed towards.
struct SmoothClock {
    bool read;         // a reading since the stream was last placed
    int64_t lastFrame; // the frame handed out last
    int64_t lastTicks; // when
    int64_t rawFrame;  // the device-reported frame, as last seen changing
    int64_t rawTicks;  // when it was seen at that value first
};

} // namespace

struct FSOUND_STREAM {
    DecodedTrack track;
    int64_t lengthFrames;
    int channel; // -1 while on no channel
    bool paused;
    // Changed only with the device locked.
    int64_t placedFrame;        // heard while no block of the stream has been reached
    int64_t nextFrame;          // track frame of the next frame written to the device
    std::deque<Anchor> anchors; // the stream's blocks on the device since its placement
    SmoothClock smooth;
};

namespace {

struct Device {
    HWAVEOUT wave;
    HANDLE doneEvent;
    HANDLE feeder;
    volatile LONG stopping;
    CRITICAL_SECTION lock;
    bool lockMade;
    int rateHz;
    int64_t writtenFrames; // device frames written since the device opened
    DWORD lastPosition;    // device report at the last reading, for its 32-bit wrap
    int64_t wraps;
    WAVEHDR headers[blockCount];
    std::vector<int16_t> blocks[blockCount];
    std::vector<int32_t> mix;
};

Device device = {};
bool exitHandlerSet = false;

std::vector<FSOUND_STREAM*> channels;
std::vector<FSOUND_STREAM*> openStreams;

struct SilentClock {
    bool anchored;
    int64_t anchorTicks;
    int64_t baseMs;
};

SilentClock silentClock = {false, 0, 0};

int64_t nowTicks() {
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    return ticks.QuadPart;
}

int64_t ticksPerSecond() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

int clampToInt(int64_t value) {
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

void anchorSilentClock(int64_t baseMs) {
    silentClock.anchored = true;
    silentClock.anchorTicks = nowTicks();
    silentClock.baseMs = baseMs;
}

int64_t silentPositionMs() {
    if (!silentClock.anchored) {
        anchorSilentClock(0);
    }
    return silentClock.baseMs +
           (nowTicks() - silentClock.anchorTicks) * msPerSecond / ticksPerSecond();
}

int64_t framesOfTicks(int64_t ticks, int rateHz) {
    return ticks * rateHz / ticksPerSecond();
}

// First frame at or after ms milliseconds, so that the position read back is ms exactly.
int64_t frameAtMs(int64_t ms, int rateHz) {
    return (ms * rateHz + msPerSecond - 1) / msPerSecond;
}

// The device frames played since the last reset, as the device reports them. Device locked.
int64_t playedFrames() {
    MMTIME time = {};
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(device.wave, &time, sizeof time) != MMSYSERR_NOERROR) {
        return 0;
    }
    DWORD position = time.u.sample;
    if (time.wType == TIME_BYTES) {
        position = time.u.cb / (deviceChannels * sizeof(int16_t));
    }
    // A report far below the last one has wrapped past 32 bits; a slightly lower one is the
    // device's own jitter and is left to the smoothing.
    if (position < device.lastPosition && device.lastPosition - position > wrapJumpFrames) {
        ++device.wraps;
    }
    device.lastPosition = position;
    return (device.wraps << 32) + position;
}

// The track frame heard at device frame played: where the stream's block there started,
// advanced by the frames played since. held tells that none of the stream's blocks has been
// reached since its placement, or that it does not play: the frame is then where it was
// placed. Device locked.
int64_t heardFrame(FSOUND_STREAM* stream, int64_t played, bool& held) {
    held = true;
    if (stream->channel < 0 || stream->paused) {
        return stream->placedFrame;
    }
    while (stream->anchors.size() > 1 && stream->anchors[1].deviceFrame <= played) {
        stream->anchors.pop_front();
    }
    if (stream->anchors.empty() || stream->anchors.front().deviceFrame > played) {
        return stream->placedFrame;
    }
    held = false;
    const Anchor& anchor = stream->anchors.front();
    return anchor.trackFrame + (played - anchor.deviceFrame);
}

// Fills block i with the next frames of every playing stream (silence past each one's end)
// and hands it to the device. Device locked.
void writeBlock(int i) {
    std::fill(device.mix.begin(), device.mix.end(), 0);
    for (FSOUND_STREAM* stream : channels) {
        if (stream == nullptr || stream->paused) {
            continue;
        }
        stream->anchors.push_back({device.writtenFrames, stream->nextFrame});
        const int64_t end = stream->lengthFrames;
        for (int64_t f = 0; f < blockFrames && stream->nextFrame + f < end; ++f) {
            if (stream->nextFrame + f < 0) {
                continue;
            }
            const size_t from = static_cast<size_t>((stream->nextFrame + f) * deviceChannels);
            for (int c = 0; c < deviceChannels; ++c) {
                device.mix[static_cast<size_t>(f * deviceChannels + c)] +=
                    stream->track.samples[from + static_cast<size_t>(c)];
            }
        }
        stream->nextFrame += blockFrames;
    }
    std::vector<int16_t>& block = device.blocks[i];
    for (size_t s = 0; s < block.size(); ++s) {
        const int32_t value = device.mix[s];
        block[s] = static_cast<int16_t>(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
    }
    device.writtenFrames += blockFrames;
    waveOutWrite(device.wave, &device.headers[i], sizeof(WAVEHDR));
}

// Places the stream at frame from the next block written on. What is queued plays out first:
// the device's output never breaks (under Wine a reset of the device loses the first
// milliseconds written after it), and the position holds at frame until the block is reached.
// Device locked.
void placeStream(FSOUND_STREAM* stream, int64_t frame) {
    stream->placedFrame = frame;
    stream->nextFrame = frame;
    stream->anchors.clear();
    stream->smooth.read = false;
}

DWORD WINAPI feedDevice(LPVOID) {
    for (;;) {
        WaitForSingleObject(device.doneEvent, feederPollMs);
        if (InterlockedCompareExchange(&device.stopping, 0, 0) != 0) {
            return 0;
        }
        EnterCriticalSection(&device.lock);
        for (int i = 0; i < blockCount; ++i) {
            if ((device.headers[i].dwFlags & WHDR_DONE) != 0) {
                writeBlock(i);
            }
        }
        LeaveCriticalSection(&device.lock);
    }
}

void closeDevice() {
    if (device.feeder != nullptr) {
        InterlockedExchange(&device.stopping, 1);
        SetEvent(device.doneEvent);
        WaitForSingleObject(device.feeder, INFINITE);
        CloseHandle(device.feeder);
        device.feeder = nullptr;
    }
    if (device.wave != nullptr) {
        waveOutReset(device.wave);
        for (int i = 0; i < blockCount; ++i) {
            if ((device.headers[i].dwFlags & WHDR_PREPARED) != 0) {
                waveOutUnprepareHeader(device.wave, &device.headers[i], sizeof(WAVEHDR));
            }
        }
        waveOutClose(device.wave);
        device.wave = nullptr;
    }
    if (device.doneEvent != nullptr) {
        CloseHandle(device.doneEvent);
        device.doneEvent = nullptr;
    }
    device.stopping = 0;
}

bool openDevice(int rateHz) {
    if (!device.lockMade) {
        InitializeCriticalSection(&device.lock);
        device.lockMade = true;
    }
    device.doneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (device.doneEvent == nullptr) {
        return false;
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = deviceChannels;
    format.nSamplesPerSec = static_cast<DWORD>(rateHz);
    format.wBitsPerSample = 16;
    format.nBlockAlign = deviceChannels * sizeof(int16_t);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    if (waveOutOpen(&device.wave, WAVE_MAPPER, &format,
                    reinterpret_cast<DWORD_PTR>(device.doneEvent), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        device.wave = nullptr;
        return false;
    }
    device.rateHz = rateHz;
    device.mix.assign(static_cast<size_t>(blockFrames) * deviceChannels, 0);
    for (int i = 0; i < blockCount; ++i) {
        device.blocks[i].assign(static_cast<size_t>(blockFrames) * deviceChannels, 0);
        WAVEHDR& header = device.headers[i];
        header = WAVEHDR();
        header.lpData = reinterpret_cast<LPSTR>(device.blocks[i].data());
        header.dwBufferLength = static_cast<DWORD>(device.blocks[i].size() * sizeof(int16_t));
        if (waveOutPrepareHeader(device.wave, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            return false;
        }
    }
    EnterCriticalSection(&device.lock);
    // A new device counts its samples from 0.
    device.writtenFrames = 0;
    device.lastPosition = 0;
    device.wraps = 0;
    for (int i = 0; i < blockCount; ++i) {
        writeBlock(i);
    }
    LeaveCriticalSection(&device.lock);
    device.feeder = CreateThread(nullptr, 0, feedDevice, nullptr, 0, nullptr);
    if (device.feeder == nullptr) {
        return false;
    }
    // The feeder has a deadline every block; the show's frames do not.
    SetThreadPriority(device.feeder, THREAD_PRIORITY_TIME_CRITICAL);
    return true;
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

// The bytes of a named file, for streams opened by name.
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

// The process ends with the music playing: stop the feeder before anything it reads goes.
void closeAtExit() {
    FSOUND_Close();
}

} // namespace

signed char FSOUND_SetOutput(int) {
    // Every output type plays on the wave mapper's device.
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
        delete stream;
    }
    openStreams.clear();
}

// The whole stream is decoded here, with or without FSOUND_MPEGACCURATE: length and seeks are
// exact either way. A stream at another rate than the device's is refused.
FSOUND_STREAM* FSOUND_Stream_Open(const char* nameOrData, unsigned int mode, int offset,
                                  int length) {
    if (device.wave == nullptr || nameOrData == nullptr || offset < 0) {
        return nullptr;
    }
    std::vector<unsigned char> file;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(nameOrData) + offset;
    int64_t bytes = length;
    if ((mode & FSOUND_LOADMEMORY) == 0) {
        if (offset != 0 || !readFile(nameOrData, file)) {
            return nullptr;
        }
        data = file.data();
        bytes = static_cast<int64_t>(file.size());
    }
    FSOUND_STREAM* stream = new (std::nothrow) FSOUND_STREAM();
    if (stream == nullptr) {
        return nullptr;
    }
    if (bytes <= 0 || !decodeMp3Image(data, bytes, stream->track) ||
        stream->track.rateHz != device.rateHz) {
        delete stream;
        return nullptr;
    }
    stream->lengthFrames = static_cast<int64_t>(stream->track.samples.size()) / deviceChannels;
    stream->channel = -1;
    openStreams.push_back(stream);
    return stream;
}

int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* stream, FSOUND_DSPUNIT*,
                         signed char startPaused) {
    if (stream == nullptr || device.wave == nullptr || stream->channel >= 0) {
        return -1;
    }
    const int chosen = freeChannel(channel);
    if (chosen < 0) {
        return -1;
    }
    EnterCriticalSection(&device.lock);
    stream->channel = chosen;
    stream->paused = startPaused != 0;
    channels[static_cast<size_t>(chosen)] = stream;
    placeStream(stream, 0);
    LeaveCriticalSection(&device.lock);
    return chosen;
}

// Pausing holds the position where it was heard and resumes the music from that very frame.
signed char FSOUND_SetPaused(int channel, signed char paused) {
    FSOUND_STREAM* stream = streamOnChannel(channel);
    if (stream == nullptr) {
        return 0;
    }
    EnterCriticalSection(&device.lock);
    const bool pause = paused != 0;
    if (pause != stream->paused) {
        bool held = true;
        const int64_t frame = heardFrame(stream, playedFrames(), held);
        stream->paused = pause;
        placeStream(stream, frame);
    }
    LeaveCriticalSection(&device.lock);
    return 1;
}

// The heard frame, read from the device and smoothed: never backwards, running on by the time
// passed since the device's last change (at most one block), and moving no more than the time
// since the last reading plus maxLeadMs. The first reading after a placement is the placed
// frame exactly.
int FSOUND_Stream_GetTime(FSOUND_STREAM* stream) {
    if (stream == nullptr) {
        return clampToInt(silentPositionMs());
    }
    const int rate = stream->track.rateHz;
    if (device.wave == nullptr) {
        return clampToInt(stream->placedFrame * msPerSecond / rate);
    }
    EnterCriticalSection(&device.lock);
    bool held = true;
    const int64_t raw = heardFrame(stream, playedFrames(), held);
    const int64_t now = nowTicks();
    SmoothClock& smooth = stream->smooth;
    int64_t frame = raw;
    if (smooth.read && !held) {
        if (raw != smooth.rawFrame) {
            smooth.rawFrame = raw;
            smooth.rawTicks = now;
        }
        int64_t ahead = framesOfTicks(now - smooth.rawTicks, rate);
        frame = raw + (ahead < blockFrames ? ahead : blockFrames);
        const int64_t limit = smooth.lastFrame + framesOfTicks(now - smooth.lastTicks, rate) +
                              maxLeadMs * rate / msPerSecond;
        frame = frame < smooth.lastFrame ? smooth.lastFrame : frame > limit ? limit : frame;
    } else {
        smooth.rawFrame = raw;
        smooth.rawTicks = now;
    }
    smooth.read = true;
    smooth.lastFrame = frame;
    smooth.lastTicks = now;
    LeaveCriticalSection(&device.lock);
    return clampToInt(frame * msPerSecond / rate);
}

// A negative target plays from the start; one past the end is silence on a running clock.
signed char FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms) {
    const int64_t target = ms < 0 ? 0 : ms;
    if (stream == nullptr) {
        anchorSilentClock(target);
        return 1;
    }
    const int64_t frame = frameAtMs(target, stream->track.rateHz);
    if (device.wave == nullptr) {
        placeStream(stream, frame);
        return 1;
    }
    EnterCriticalSection(&device.lock);
    placeStream(stream, frame);
    LeaveCriticalSection(&device.lock);
    return 1;
}
