// The outputs: FSOUND_Init's try of the build's order (or of one output), the name of the one
// that opened, and the library closed at the process's end.
#include <cstdlib>
#include <cstring>

#include "platform/sound/core/core_state.h"
#include "platform/sound/core/sound_core.h"
#include "platform/sound/sound.h"

std::mutex coreMutex;
// The library's own rate until FSOUND_Init sets the caller's (44.1 kHz, the usual default).
Core core = {nullptr, 44100, 0, false, false, 0, {}};
std::vector<FSOUND_STREAM*> channels;

namespace {

bool exitHandlerSet = false;

// The process ends with the music playing: stop the device's thread before anything it
// reads goes away.
void closeAtExit() {
    FSOUND_Close();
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
