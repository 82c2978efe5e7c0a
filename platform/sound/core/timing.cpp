// The output's timing pairs taken into the heard clock's fit at each position query, and the
// server's going away noticed there.
#include "platform/sound/core/core_state.h"
#include "platform/sound/core/sound_core.h"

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
        enterGone(steadyNowNs());
    }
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
