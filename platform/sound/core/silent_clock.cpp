// The silent clock: the position of the null stream (the show without a device or without a
// track), in real time from a visible-frame time, moved by seeks.
#include <algorithm>

#include "platform/present/present.h"
#include "platform/sound/core/core_state.h"

namespace {

// The clock of the null stream: milliseconds since its anchor (a visible-frame time), plus the
// base of the last seek.
struct SilentClock {
    bool anchored;
    int64_t anchorNs;
    int64_t baseMs;
};

SilentClock silentClock = {false, 0, 0};

} // namespace

void anchorSilentClock(int64_t baseMs) {
    silentClock.anchored = true;
    silentClock.anchorNs = presentVisibleNs();
    silentClock.baseMs = baseMs;
}

int64_t silentPositionMs() {
    if (!silentClock.anchored) {
        anchorSilentClock(0);
    }
    int64_t passedNs = std::max<int64_t>(0, presentVisibleNs() - silentClock.anchorNs);
    return silentClock.baseMs + passedNs / (nsPerSecond / msPerSecond);
}
