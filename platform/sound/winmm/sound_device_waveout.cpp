// The sound core's output on waveOut: a feeder thread that keeps a few blocks queued on the
// wave mapper's device, each filled from the core as the device hands it back, and timing
// pairs from the device's count of played samples (waveOutGetPosition), stamped with the
// steady clock around the call.
#include "platform/sound/winmm/sound_device_waveout.h"

#include <windows.h>
#include <mmsystem.h>

#include <vector>

namespace {

// Device blocks in frames: four of 1024 at 44.1 kHz keep 93 ms queued against a late feeder,
// which is also what a start, a seek or a pause waits before it is heard.
const int blockFrames = 1024;
const int blockCount = 4;
const int deviceChannels = 2;
// The feeder looks at the blocks at least this often: Wine signals the done event late enough
// for the device to run dry (its position then ran at two thirds of real time).
const DWORD feederPollMs = 5;
// A drop of the device's 32-bit sample count by more than this is its wrap.
const DWORD wrapJumpFrames = 0x80000000u;

struct WaveOutput {
    HWAVEOUT wave;
    HANDLE doneEvent;
    HANDLE feeder;
    volatile LONG stopping;
    volatile LONG refused; // the device refused a block: it went away
    WAVEHDR headers[blockCount];
    std::vector<int16_t> blocks[blockCount];
    // The device's count, unwrapped: only the show's thread reads it.
    DWORD lastPosition;
    int64_t wraps;
};

WaveOutput output = {};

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
    output.lastPosition = 0;
    output.wraps = 0;
    output.doneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (output.doneEvent == nullptr) {
        return false;
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = deviceChannels;
    format.nSamplesPerSec = static_cast<DWORD>(rateHz);
    format.wBitsPerSample = 16;
    format.nBlockAlign = deviceChannels * sizeof(int16_t);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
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

// The device's count of played samples since it opened, stamped halfway through the call.
// Until the count leaves 0 nothing has been heard, and no pair is made of it.
SoundTiming waveOutTiming(int64_t* heardFrames, int64_t* atNs) {
    MMTIME time = {};
    time.wType = TIME_SAMPLES;
    const int64_t beforeNs = soundNowNs();
    const MMRESULT result = waveOutGetPosition(output.wave, &time, sizeof time);
    const int64_t afterNs = soundNowNs();
    if (result != MMSYSERR_NOERROR || InterlockedCompareExchange(&output.refused, 0, 0) != 0) {
        return soundTimingGone;
    }
    DWORD position = time.u.sample;
    if (time.wType == TIME_BYTES) {
        position = time.u.cb / (deviceChannels * sizeof(int16_t));
    } else if (time.wType != TIME_SAMPLES) {
        return soundTimingGone;
    }
    if (position < output.lastPosition && output.lastPosition - position > wrapJumpFrames) {
        ++output.wraps;
    }
    output.lastPosition = position;
    const int64_t frames = (output.wraps << 32) + position;
    if (frames == 0) {
        return soundTimingNone;
    }
    *heardFrames = frames;
    *atNs = beforeNs + (afterNs - beforeNs) / 2;
    return soundTimingPair;
}

} // namespace

const SoundDevice waveOutSoundDevice = {"waveout", openWaveOut, closeWaveOut, waveOutTiming};
