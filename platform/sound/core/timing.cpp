// The timing pairs: the one store of the outputs' reports, its policy, and the pair it keeps
// taken into the heard clock's fit at each position query, where the server's going away is
// noticed too.
#include "platform/sound/core/core_state.h"
#include "platform/sound/core/sound_core.h"

namespace {

// What the reports left, behind coreMutex.
struct PairStore {
    bool stepped;    // the output's count moves in steps: only a moved count is a new pair
    bool held;       // a pair is kept
    bool fresh;      // the pair has not gone into the fit yet
    TimingPair pair; // the latest report taken
    bool gone;       // the output reported its server gone
};

PairStore store = {false, false, false, {0, 0}, false};

// Polls the output where it reports only when asked; the output, or null for none or once gone.
// Called without coreMutex.
const SoundDevice* pollOutput() {
    const SoundDevice* device = nullptr;
    {
        std::lock_guard<std::mutex> hold(coreMutex);
        device = core.gone ? nullptr : core.device;
    }
    if (device != nullptr && device->poll != nullptr) {
        device->poll();
    }
    return device;
}

// Takes the kept pair into the fit, once (a pair the fit held back as off its line must agree
// with a later one, never with itself), or the server's going away into the clock; true when a
// pair is kept. coreMutex held.
bool takeStore(TimingPair* pair) {
    if (store.gone) {
        if (!core.gone) {
            enterGone(steadyNowNs());
        }
        return false;
    }
    if (!store.held) {
        return false;
    }
    if (store.fresh) {
        addHeardPair(core.fit, store.pair);
        store.fresh = false;
    }
    *pair = store.pair;
    return true;
}

} // namespace

void forgetReports() {
    store = {store.stepped, false, false, {0, 0}, false};
}

void expectReportsOf(const SoundDevice* device) {
    forgetReports();
    store.stepped = device->steppedCount;
}

void soundCoreReport(int64_t heardFrames, int64_t atNs) {
    std::lock_guard<std::mutex> hold(coreMutex);
    // The same reading again (a server's report read twice) is no new pair, nor, for a count in
    // steps, a reading of a count that has not moved.
    if (store.held && store.pair.frame == heardFrames && (store.stepped || store.pair.ns == atNs)) {
        return;
    }
    store.held = true;
    store.fresh = true;
    store.pair = {heardFrames, atNs};
}

void soundCoreGone() {
    std::lock_guard<std::mutex> hold(coreMutex);
    store.gone = true;
}

void takeTiming() {
    if (pollOutput() == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(coreMutex);
    TimingPair pair = {0, 0};
    takeStore(&pair);
}

bool soundCoreCompare(int64_t atNs, TimingPair* serverPair, double* heardFrame) {
    if (pollOutput() == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> hold(coreMutex);
    return takeStore(serverPair) && heardFrameAt(core.fit, atNs, heardFrame);
}
