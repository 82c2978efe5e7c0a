// The scripted output: a record of the core's calls, the test's reports, its opening as the test
// scripts it, and pulls made on the test's own thread.
#include "platform/sound/scripted/sound_device_scripted.h"

#include <mutex>

namespace {

std::mutex scriptMutex;
std::vector<std::string> calls;
std::vector<int16_t> pulledInDrop;
// The opening's answers still to give before the last one, which then stays.
int waitingLooks = 0;
SoundOpening finalOpening = soundOpenReady;

void record(const std::string& call) {
    std::lock_guard<std::mutex> hold(scriptMutex);
    calls.push_back(call);
}

bool openScripted(int rateHz) {
    record("open(" + std::to_string(rateHz) + ")");
    std::lock_guard<std::mutex> hold(scriptMutex);
    pulledInDrop.clear();
    return true;
}

SoundOpening openingScripted() {
    record("opening()");
    std::lock_guard<std::mutex> hold(scriptMutex);
    if (waitingLooks > 0) {
        --waitingLooks;
        return soundOpenWaiting;
    }
    return finalOpening;
}

void closeScripted() {
    record("close()");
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

const SoundDevice scriptedSoundDevice = {"scripted",    openScripted, nullptr,
                                         closeScripted, nullptr,      dropScripted};
const SoundDevice scriptedSoundDeviceWithoutDrop = {"scripted", openScripted, nullptr,
                                                    closeScripted, nullptr};
const SoundDevice scriptedSoundDeviceOpening = {"scripted",    openScripted, openingScripted,
                                                closeScripted, nullptr,      dropScripted};
const SoundDevice scriptedSoundDeviceStepped = {"scripted", openScripted, nullptr, closeScripted,
                                                nullptr,    dropScripted, true};

const std::vector<std::string>& scriptedDeviceCalls() {
    return calls;
}

void clearScriptedDeviceCalls() {
    std::lock_guard<std::mutex> hold(scriptMutex);
    calls.clear();
}

void reportScripted(int64_t heardFrames, int64_t atNs) {
    soundCoreReport(heardFrames, atNs);
}

void scriptOpening(int looksWaiting, SoundOpening then) {
    std::lock_guard<std::mutex> hold(scriptMutex);
    waitingLooks = looksWaiting;
    finalOpening = then;
}

std::vector<int16_t> pullScripted(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * deviceChannels);
    soundCorePull(out.data(), frames);
    return out;
}

void setScriptedDropDeferred(bool deferred) {
    dropDeferred = deferred;
}

void finishScriptedDrop() {
    soundCoreDropped();
}

const std::vector<int16_t>& scriptedPulledInDrop() {
    return pulledInDrop;
}
