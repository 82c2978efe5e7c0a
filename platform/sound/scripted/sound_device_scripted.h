// A scripted output for the sound core's tests: it records the core's calls to it, hands out
// the timing pairs a test sets, and pulls from the core when the test says, as an output's own
// thread would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/core/sound_device.h"

// The output as the core sees it, with a drop, and the same output without one.
extern const SoundDevice scriptedSoundDevice;
extern const SoundDevice scriptedSoundDeviceWithoutDrop;

// The core's calls so far, one line each: "open(44100)", "close()", "drop()".
const std::vector<std::string>& scriptedDeviceCalls();
void clearScriptedDeviceCalls();

// The answer of the next timing calls: the pair (heardFrames at atNs), or none.
void setScriptedPair(int64_t heardFrames, int64_t atNs);
void clearScriptedPair();

// The next frames the core mixes, 16-bit stereo, pulled as the output's thread pulls.
std::vector<int16_t> pullScripted(int frames);

// The frames pulled since the output opened.
int64_t scriptedPulledFrames();

// Whether a drop returns before its queue is gone, as an output that drops on its own thread
// does; finishScriptedDrop then finishes it.
void setScriptedDropDeferred(bool deferred);
void finishScriptedDrop();

// A drop pulls this many frames before its queue is gone (a server's request that came in
// between the seek and the drop); what that pull gave is kept here.
const int scriptedDropRaceFrames = 256;
const std::vector<int16_t>& scriptedPulledInDrop();
