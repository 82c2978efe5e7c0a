// What a device backend gives the sound core, and what the core gives it back. A backend only
// opens and closes an output of 16-bit interleaved stereo, pulls the frames it plays from the
// core on its own thread, and reports timing pairs from the server's own timing.
#pragma once

#include <cstdint>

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
    // Drops what the output has queued and not yet played, so that the next frame pulled is the
    // next one heard; null where the output cannot. From then on its pairs count the dropped
    // frames as passed over, and name only frames pulled after the drop. Called from the show's
    // thread right after the core has placed a stream (a start, a seek, a pause), with no lock
    // of the core held.
    void (*drop)();
};

// The backends of this build in the order they are tried; the first that opens wins. Each
// library of the sound service links one list.
extern const SoundDevice* const soundDeviceOrder[];
extern const int soundDeviceCount;

// Fills out with the next frames of the mix (frames * 2 samples), silence where nothing plays.
// Called by the backend's own thread; it may hold the backend's own lock.
void soundCorePull(int16_t* out, int frames);

// The steady clock in nanoseconds, the time base of every pair.
int64_t soundNowNs();
