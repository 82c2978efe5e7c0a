// The outputs: FSOUND_Init's try of the build's order (or of one output), the name of the one
// that opened, and the library closed at the process's end.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/sound/core/core_state.h"
#include "platform/sound/core/sound_core.h"
#include "platform/sound/sound.h"

std::mutex coreMutex;
// The library's own rate until FSOUND_Init sets the caller's (44.1 kHz, the usual default).
Core core = {nullptr, 44100, 0, false, false, {}};
std::vector<FSOUND_STREAM*> channels;

namespace {

bool exitHandlerSet = false;

// The process ends with the music playing: stop the device's thread before anything it
// reads goes away.
void closeAtExit() {
    FSOUND_Close();
}

// Waits for an output that opened to get ready, looking every soundOpenPollMs; false when it
// failed or the time ran out.
bool waitReady(const SoundDevice* device) {
    if (device->opening == nullptr) {
        return true;
    }
    for (int waited = 0; waited < soundOpenTimeoutMs; waited += soundOpenPollMs) {
        const SoundOpening state = device->opening();
        if (state != soundOpenWaiting) {
            return state == soundOpenReady;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(soundOpenPollMs));
    }
    return device->opening() == soundOpenReady;
}

// The frame count and the reports start afresh for the output about to be tried.
void startAfresh(const SoundDevice* device) {
    std::lock_guard<std::mutex> hold(coreMutex);
    core.pulledFrames = 0;
    expectReportsOf(device);
    resetHeardFit(core.fit, core.rateHz);
}

} // namespace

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
        core.gone = false;
        core.dropping = false;
    }
    for (int i = 0; i < count; ++i) {
        startAfresh(devices[i]);
        if (!devices[i]->open(mixRate)) {
            continue;
        }
        if (waitReady(devices[i])) {
            anchorSilentClock(0);
            std::lock_guard<std::mutex> hold(coreMutex);
            core.device = devices[i];
            return 1;
        }
        devices[i]->close();
    }
    anchorSilentClock(0);
    std::lock_guard<std::mutex> hold(coreMutex);
    channels.clear();
    return 0;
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
