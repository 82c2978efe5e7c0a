// The sound library's core (lf_sound_core) as its outputs see it: the table a device backend
// fills, and the core's calls back. The core owns the public calls (platform/sound/sound.h), the
// channels and streams, the device frame count, the timing pairs and what is made of them, the
// wait for an output to be ready, and seek and drop; a backend only opens its output, fills the
// buffers it is asked for from the core, and reports positions.
//
// Words of the table:
// - frame: one sample per channel, in the one format of frame_format.h.
// - pull: the core filling an output's buffer with the next frames of the mix (soundCorePull).
// - device frame: a frame's index among all the frames pulled since the output opened; the core
//   counts them (soundCorePulledFrames).
// - heard: played at the output, as far as its server tells (latency included).
// - report: a backend's reading of its server's position: the device frames heard by a moment of
//   the steady clock (steadyNowNs), on any thread (soundCoreReport).
// - timing pair: a report the core keeps, taken into the heard clock's fit at every position
//   query.
// - poll: the core's request, on the show's thread at every position query, for a report where
//   the backend reads its server's position only when asked.
// - drop: what an output holds and has not played yet, dropped for a seek, a pause or a resume.
// - gone: the server went away; no pull and no report counts after it.
//
// Invariants the core keeps for every backend:
// - The core's lock is never held while it calls into a backend; a backend may call the core
//   with its own lock held.
// - Before each output is tried the frame count and the kept pair start afresh; an output that
//   does not get ready within soundOpenTimeoutMs is closed and the next of the order is tried.
// - Every report is the new pair, but for an output whose count moves in steps (steppedCount):
//   there a report whose count stands where the kept pair's does is no new pair, and the pair
//   keeps the moment the count first got there (the steps' corners, never their treads).
// - Each pair goes into the heard clock's fit once, at the first position query after it: a pair
//   the fit holds back as off its line is taken only when a later one agrees with it.
// - A drop (soundCoreDropped) forgets the kept pair and the fit: the heard clock starts afresh
//   from the reports after it; from the seek until then every pull is silence.
// - Once the server is gone the clock runs on in real time from where it was heard, and pulls
//   give silence.
#pragma once

#include <cstdint>

#include "platform/clock/steady_clock.h"
#include "platform/sound/core/frame_format.h"

// How long an output may take from its open to being ready (a server accepting the connection,
// a session manager linking the stream), and how often the core looks meanwhile.
const int soundOpenTimeoutMs = 2000;
const int soundOpenPollMs = 5;

// Where an output that opened stands on its way to playing.
enum SoundOpening {
    soundOpenWaiting = 0, // not ready yet: asked again soundOpenPollMs later
    soundOpenReady = 1,   // plays: pulls and reports from here on
    soundOpenFailed = -1, // will not play here: the core closes it
};

struct SoundDevice {
    const char* name;
    // Starts the output at rateHz; false when it cannot be had here (no server). Pulls and
    // reports may begin at once. Called with no lock of the core held.
    bool (*open)(int rateHz);
    // Where the opening stands; null for an output that is ready once open returns true.
    SoundOpening (*opening)();
    // Stops pulling and releases everything; returns once no pull runs any more, also after the
    // server went away and for an output that never got ready.
    void (*close)();
    // Reports the server's position now (soundCoreReport) or its going away (soundCoreGone).
    // Called from the show's thread, never with a lock of the core held. Null for an output
    // that reports from its own thread only.
    void (*poll)();
    // Drops what the output holds and has not played yet, as far as the server lets it, so
    // that the frames pulled next are heard next, calling soundCoreDropped at that moment (on
    // any thread, before or after it returns). The frames pulled before count as heard at the
    // drop: later reports jump past them, and no report from before the drop is made once
    // soundCoreDropped was called. Called from the show's thread, never with a lock of the core
    // held. Null for an output that cannot drop: a seek then waits for what it keeps queued.
    void (*drop)() = nullptr;
    // The server's count moves in steps, a period at a time, and each reading is stamped when it
    // is taken: a reading of an unchanged count tells only that the next step has not come.
    bool steppedCount = false;
};

// The backends of this build in the order they are tried; the first that opens wins. Each
// output library of the sound service links one list.
extern const SoundDevice* const soundDeviceOrder[];
extern const int soundDeviceCount;

// Fills out with the next frames of the mix (frames * deviceChannels samples), silence where
// nothing plays, and counts them. Called by the backend's own thread; it may hold the backend's
// own lock.
void soundCorePull(int16_t* out, int frames);

// The device frames pulled since the output opened: the device frame of the next frame pulled.
int64_t soundCorePulledFrames();

// A report: heardFrames device frames had been heard at steady-clock time atNs. Any thread.
void soundCoreReport(int64_t heardFrames, int64_t atNs);

// The server went away: no pair will ever come again. Any thread; the core takes notice at the
// next position query.
void soundCoreGone();

// Called by a backend's drop at the moment what it held is gone, with none of its pulls running:
// the pulls from then on carry the seek's music, and the heard clock starts afresh from the
// reports that follow. From the seek until then the pulls are silence (what is pulled meanwhile
// is dropped with the rest, or is heard before the seek's music). Takes the core's lock.
void soundCoreDropped();

// A call stamped on the steady clock: the moment halfway through it, and how long it took (a
// reading of another clock or a count is as good as that spread is small).
struct StampedCall {
    int64_t atNs;
    int64_t spreadNs;
};

template <typename Call> StampedCall stampCall(Call call) {
    const int64_t beforeNs = steadyNowNs();
    call();
    const int64_t afterNs = steadyNowNs();
    return {beforeNs + (afterNs - beforeNs) / 2, afterNs - beforeNs};
}
