// The scripted output: a record of the core's calls, the test's timing pairs, and pulls made on
// the test's own thread.
#include "platform/sound/scripted/sound_device_scripted.h"

#include <mutex>

namespace {

const int deviceChannels = 2;

std::mutex scriptMutex;
std::vector<std::string> calls;
bool pairSet = false;
int64_t pairFrames = 0;
int64_t pairNs = 0;
int64_t pulledFrames = 0;
std::vector<int16_t> pulledInDrop;

void record(const std::string& call) {
    std::lock_guard<std::mutex> hold(scriptMutex);
    calls.push_back(call);
}

bool openScripted(int rateHz) {
    record("open(" + std::to_string(rateHz) + ")");
    std::lock_guard<std::mutex> hold(scriptMutex);
    pairSet = false;
    pulledFrames = 0;
    pulledInDrop.clear();
    return true;
}

void closeScripted() {
    record("close()");
}

SoundTiming timingScripted(int64_t* heardFrames, int64_t* atNs) {
    std::lock_guard<std::mutex> hold(scriptMutex);
    if (!pairSet) {
        return soundTimingNone;
    }
    *heardFrames = pairFrames;
    *atNs = pairNs;
    return soundTimingPair;
}

bool dropDeferred = false;

// A request that came in before the queue went, then the queue gone, and no pair from before;
// or only the request, when the drop is finished later.
void dropScripted() {
    record("drop()");
    pulledInDrop = pullScripted(scriptedDropRaceFrames);
    if (!dropDeferred) {
        finishScriptedDrop();
    }
}

} // namespace

const SoundDevice scriptedSoundDevice = {"scripted", openScripted, closeScripted, timingScripted,
                                         dropScripted};
const SoundDevice scriptedSoundDeviceWithoutDrop = {"scripted", openScripted, closeScripted,
                                                    timingScripted};

const std::vector<std::string>& scriptedDeviceCalls() {
    return calls;
}

void clearScriptedDeviceCalls() {
    std::lock_guard<std::mutex> hold(scriptMutex);
    calls.clear();
}

void setScriptedPair(int64_t heardFrames, int64_t atNs) {
    std::lock_guard<std::mutex> hold(scriptMutex);
    pairSet = true;
    pairFrames = heardFrames;
    pairNs = atNs;
}

void clearScriptedPair() {
    std::lock_guard<std::mutex> hold(scriptMutex);
    pairSet = false;
}

std::vector<int16_t> pullScripted(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * deviceChannels);
    soundCorePull(out.data(), frames);
    std::lock_guard<std::mutex> hold(scriptMutex);
    pulledFrames += frames;
    return out;
}

int64_t scriptedPulledFrames() {
    std::lock_guard<std::mutex> hold(scriptMutex);
    return pulledFrames;
}

void setScriptedDropDeferred(bool deferred) {
    dropDeferred = deferred;
}

void finishScriptedDrop() {
    clearScriptedPair();
    soundCoreDropped();
}

const std::vector<int16_t>& scriptedPulledInDrop() {
    return pulledInDrop;
}
