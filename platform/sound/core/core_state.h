// What the sound core's own files share and no backend sees: the stream's record, the core's
// state behind its one mutex, the channels, and each file's calls into the others. The public
// calls (sound_calls.cpp) and the outputs tried at FSOUND_Init (outputs.cpp) sit over seek and
// drop (seek_drop.cpp), the timing pairs (timing.cpp) and the mixer (mixer.cpp); those over the
// position anchors (anchors.cpp) and the heard clock's fit; the silent clock (silent_clock.cpp)
// stands beside them all.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/sound/core/heard_clock.h"
#include "platform/sound/core/sound_device.h"
#include "platform/sound/core/track_decoder.h"

const int64_t nsPerSecond = 1000000000;
const int64_t msPerSecond = 1000;

// Where a stream's track frame stood at the start of a pull: from deviceFrame on, the device
// plays the stream from trackFrame on; or, held, the stream waits at trackFrame for its decoder
// from deviceFrame on, silent.
struct Anchor {
    int64_t deviceFrame;
    int64_t trackFrame;
    bool held;
};

struct FSOUND_STREAM {
    TrackDecoder* decoder;
    std::vector<unsigned char> fileBytes; // the image of a stream opened by file name
    int64_t lengthFrames;                 // -1 while unknown
    int channel;                          // -1 while on no channel
    bool paused;
    // Changed only with coreMutex held.
    int64_t nextFrame;          // track frame of the next frame pulled
    bool decoderDone;           // nothing more to decode: the rest is silence
    int64_t placedFrame;        // heard while the device has not reached the first anchor
    std::deque<Anchor> anchors; // the stream's pulls since its placement, oldest first
    int64_t shownFrame;         // the latest frame reported: no report goes below it
    int64_t shownNs;            // the visible-frame time it was reported for
};

struct Core {
    const SoundDevice* device; // the output that opened; null for none
    int rateHz;
    int64_t pulledFrames; // device frames pulled since the output opened
    bool gone;            // the server went away: the clock runs on in real time
    // A seek waits for the output to drop its queue: the pulls give silence meanwhile.
    bool dropping;
    HeardFit fit;
};

// Guards everything the device's thread reaches: the core, the channels and every stream's
// playing state. Never held while calling into a backend.
extern std::mutex coreMutex;
extern Core core;
// The channels, each null or the stream playing on it; as many as FSOUND_Init asked for.
extern std::vector<FSOUND_STREAM*> channels;

// The silent clock (silent_clock.cpp): the position of the null stream, in real time from its
// anchor (a visible-frame time) plus the base of the last seek.
void anchorSilentClock(int64_t baseMs);
int64_t silentPositionMs();

// The position anchors (anchors.cpp). All with coreMutex held.
// A stream on a channel and not paused.
bool running(const FSOUND_STREAM* stream);
// The device frame heard at ns, or a frame before every anchor while nothing was heard.
double heardDeviceFrame(int64_t ns);
// The track frame heard at device frame deviceFrame.
int64_t heardTrackFrame(FSOUND_STREAM* stream, double deviceFrame);
// Once the server is gone: a running stream plays on from the device frame the clock stands at.
void anchorWithoutDevice(FSOUND_STREAM* stream, int64_t trackFrame, int64_t atNs);
// The server went away at atNs: the clock runs on in real time from where it stood.
void enterGone(int64_t atNs);

// Seek and drop (seek_drop.cpp).
// Places the stream at frame, decoder and clock together. coreMutex held.
void placeStream(FSOUND_STREAM* stream, int64_t frame);
// Begins the drop of the output's queue after stream was placed; the output to call drop on once
// coreMutex is released, or null. coreMutex held.
const SoundDevice* beginDrop(const FSOUND_STREAM* stream);
// The stream placed at frame by a seek, with the output's queue dropped. Takes coreMutex.
void seekStream(FSOUND_STREAM* stream, int64_t frame);

// Timing (timing.cpp).
// Polls the output and takes the kept pair into the fit; notices a server gone. Takes coreMutex.
void takeTiming();
// Forgets the kept pair and the server's going away, at a drop. coreMutex held.
void forgetReports();
// Forgets them for the output about to be tried, and takes on its policy. coreMutex held.
void expectReportsOf(const SoundDevice* device);

// The outputs (outputs.cpp): FSOUND_Init's work on the given devices, the first that opens
// winning; 1 when one opened. The silent clock starts from 0 once they have been tried.
signed char initOn(const SoundDevice* const* devices, int count, int mixRate, int channelCount);
