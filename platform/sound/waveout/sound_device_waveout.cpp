// The sound core's output on waveOut: a feeder thread that keeps a few blocks queued on the
// wave mapper's device, each filled from the core as the device hands it back, and reports of
// the device's count of played samples (waveOutGetPosition), by the feeder at its wake and at
// each poll. Under Wine that count moves a whole block at a time: the core keeps the moment a
// count was first reported, the corners of the staircase, not its treads.
#include "platform/sound/waveout/sound_device_waveout.h"

#include <windows.h>
#include <mmsystem.h>

#include <mutex>
#include <vector>

#include "platform/sound/core/wave_format_windows.h"

namespace {

// Device blocks in frames: four of 2048 at 44.1 kHz keep 186 ms queued against a late feeder,
// which is also what a start, a seek or a pause waits before it is heard (under Wine on a
// loaded host, half of that runs dry again and again). Wine's count moves a block at a time.
const int blockFrames = 2048;
const int blockCount = 4;
// The feeder looks at the blocks at least this often: Wine signals the done event late enough
// for the device to run dry (its position then ran at two thirds of real time).
const DWORD feederPollMs = 5;
// A drop of the device's 32-bit sample count by more than this is its wrap.
const DWORD wrapJumpFrames = 0x80000000u;
// A count that stands still this long while blocks are queued belongs to a device that went
// away: under Wine, once its sound server is gone, the count stops and every call still
// succeeds. A playing device moves it every few milliseconds, a loaded host's stalls stay well
// below this.
const int64_t stalledCountNs = 500000000;

struct WaveOutput {
    HWAVEOUT wave;
    HANDLE doneEvent;
    HANDLE feeder;
    volatile LONG stopping;
    volatile LONG refused; // the device refused a block: it went away
    WAVEHDR headers[blockCount];
    std::vector<int16_t> blocks[blockCount];
};

WaveOutput output = {};

// The device's count as last seen, unwrapped, and when it last moved; reached by the feeder and
// the show's thread.
struct SeenCount {
    DWORD lastPosition;
    int64_t wraps;
    int64_t frames;  // 0: nothing heard yet
    int64_t movedNs; // when the count last moved
    bool failed;     // the count could not be read
};

std::mutex countMutex;
SeenCount seen = {};

// Reads the device's count, stamped halfway through the call, and reports it once it left 0.
void observeCount() {
    MMTIME time = {};
    time.wType = TIME_SAMPLES;
    MMRESULT result = MMSYSERR_NOERROR;
    const StampedCall call =
        stampCall([&] { result = waveOutGetPosition(output.wave, &time, sizeof time); });
    std::lock_guard<std::mutex> hold(countMutex);
    if (result != MMSYSERR_NOERROR || (time.wType != TIME_SAMPLES && time.wType != TIME_BYTES)) {
        seen.failed = true;
        return;
    }
    DWORD position = time.u.sample;
    if (time.wType == TIME_BYTES) {
        position = time.u.cb / bytesPerFrame;
    }
    if (position < seen.lastPosition && seen.lastPosition - position > wrapJumpFrames) {
        ++seen.wraps;
    }
    seen.lastPosition = position;
    const int64_t frames = (seen.wraps << 32) + position;
    if (frames != seen.frames) {
        seen.frames = frames;
        seen.movedNs = call.atNs;
    }
    if (frames != 0) {
        soundCoreReport(frames, call.atNs);
    }
}

// Fills block i from the core and hands it to the device; false once the device refuses it
// (the driver or its server went away).
bool writeBlock(int i) {
    soundCorePull(output.blocks[i].data(), blockFrames);
    return waveOutWrite(output.wave, &output.headers[i], sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

DWORD WINAPI feedDevice(LPVOID) {
    for (;;) {
        WaitForSingleObject(output.doneEvent, feederPollMs);
        if (InterlockedCompareExchange(&output.stopping, 0, 0) != 0) {
            return 0;
        }
        for (int i = 0; i < blockCount; ++i) {
            if ((output.headers[i].dwFlags & WHDR_DONE) != 0 && !writeBlock(i)) {
                // Nothing more can be played; the timing call reports the device gone.
                InterlockedExchange(&output.refused, 1);
                return 0;
            }
        }
        observeCount();
    }
}

void closeWaveOut() {
    if (output.feeder != nullptr) {
        InterlockedExchange(&output.stopping, 1);
        SetEvent(output.doneEvent);
        WaitForSingleObject(output.feeder, INFINITE);
        CloseHandle(output.feeder);
        output.feeder = nullptr;
    }
    if (output.wave != nullptr) {
        waveOutReset(output.wave);
        for (int i = 0; i < blockCount; ++i) {
            if ((output.headers[i].dwFlags & WHDR_PREPARED) != 0) {
                waveOutUnprepareHeader(output.wave, &output.headers[i], sizeof(WAVEHDR));
            }
        }
        waveOutClose(output.wave);
        output.wave = nullptr;
    }
    if (output.doneEvent != nullptr) {
        CloseHandle(output.doneEvent);
        output.doneEvent = nullptr;
    }
    output.stopping = 0;
    output.refused = 0;
}

bool openWaveOut(int rateHz) {
    {
        std::lock_guard<std::mutex> hold(countMutex);
        seen = SeenCount();
    }
    output.doneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (output.doneEvent == nullptr) {
        return false;
    }
    WAVEFORMATEX format = pcm16WaveFormat(deviceChannels, rateHz);
    if (waveOutOpen(&output.wave, WAVE_MAPPER, &format,
                    reinterpret_cast<DWORD_PTR>(output.doneEvent), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        output.wave = nullptr;
        closeWaveOut();
        return false;
    }
    bool ready = true;
    for (int i = 0; i < blockCount && ready; ++i) {
        output.blocks[i].assign(static_cast<size_t>(blockFrames) * deviceChannels, 0);
        WAVEHDR& header = output.headers[i];
        header = WAVEHDR();
        header.lpData = reinterpret_cast<LPSTR>(output.blocks[i].data());
        header.dwBufferLength = static_cast<DWORD>(output.blocks[i].size() * sizeof(int16_t));
        ready = waveOutPrepareHeader(output.wave, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
    }
    for (int i = 0; i < blockCount && ready; ++i) {
        ready = writeBlock(i);
    }
    if (ready) {
        output.feeder = CreateThread(nullptr, 0, feedDevice, nullptr, 0, nullptr);
        ready = output.feeder != nullptr;
    }
    if (!ready) {
        closeWaveOut();
        return false;
    }
    // The feeder has a deadline every block; the show's frames do not.
    SetThreadPriority(output.feeder, THREAD_PRIORITY_TIME_CRITICAL);
    return true;
}

// Reports the device's count now, or the device gone: its count unreadable, standing still with
// blocks queued, or a block refused.
void pollWaveOut() {
    observeCount();
    const int64_t nowNs = steadyNowNs();
    std::lock_guard<std::mutex> hold(countMutex);
    const bool stalled = seen.frames != 0 && nowNs - seen.movedNs > stalledCountNs;
    if (seen.failed || stalled || InterlockedCompareExchange(&output.refused, 0, 0) != 0) {
        soundCoreGone();
    }
}

} // namespace

// Its count moves a block at a time under Wine.
const SoundDevice waveOutSoundDevice = {"waveout",   openWaveOut, nullptr, closeWaveOut,
                                        pollWaveOut, nullptr,     true};
