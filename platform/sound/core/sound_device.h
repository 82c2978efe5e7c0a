// What a device backend gives the sound core, and what the core gives it back. A backend only
// opens and closes an output of 16-bit interleaved stereo, pulls the frames it plays from the
// core on its own thread, reports timing pairs from the server's own timing, and where it can,
// drops what it keeps queued for a seek.
#pragma once

#include <cstdint>

#include "platform/clock/steady_clock.h"

// What a backend's timing call found.
enum SoundTiming {
    soundTimingNone = 0,  // no pair yet (nothing heard so far), or none since the last one
    soundTimingPair = 1,  // a pair was written
    soundTimingGone = -1, // the server went away: no pair will ever come again
};

struct SoundDevice {
    const char* name;
    // Opens the output at rateHz and starts pulling with soundCorePull; false when the output
    // cannot be had here (no server, a server that never starts the stream). Called with no
    // lock of the core held.
    bool (*open)(int rateHz);
    // Stops pulling and releases everything; returns once no pull runs any more, also after
    // the server went away.
    void (*close)();
    // The latest timing pair: *heardFrames, the frames pulled since open that the output had
    // played at steady-clock time *atNs. Called from the show's thread, never with a lock of
    // the core held.
    SoundTiming (*timing)(int64_t* heardFrames, int64_t* atNs);
    // Drops what the output holds and has not played yet, as far as the server lets it, so
    // that the frames pulled next are heard next, calling soundCoreDropped at that moment (on
    // any thread, before or after it returns). The frames pulled before count as heard at the
    // drop: later pairs jump past them, and no pair from before the drop is reported once
    // soundCoreDropped was called. Called from the show's thread, never with a lock of the core
    // held. Null for an output that cannot drop: a seek then waits for what it keeps queued.
    void (*drop)() = nullptr;
};

// The backends of this build in the order they are tried; the first that opens wins. Each
// library of the sound service links one list.
extern const SoundDevice* const soundDeviceOrder[];
extern const int soundDeviceCount;

// Called by a backend's drop at the moment what it held is gone, with none of its pulls running:
// the pulls from then on carry the seek's music, and the heard clock starts afresh from the pairs
// that follow. From the seek until then the pulls are silence (what is pulled meanwhile is
// dropped with the rest, or is heard before the seek's music). Takes the core's lock.
void soundCoreDropped();

// Fills out with the next frames of the mix (frames * 2 samples), silence where nothing plays.
// Called by the backend's own thread; it may hold the backend's own lock.
void soundCorePull(int16_t* out, int frames);
