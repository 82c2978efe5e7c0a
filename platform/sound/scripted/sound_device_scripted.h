// A scripted output for the sound core's tests: it records the core's calls to it, reports the
// positions a test gives, gets ready when the test says, and pulls from the core when the test
// says, as an output's own thread would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/core/sound_device.h"

// The output as the core sees it, with a drop and ready once opened; the same output without a
// drop; one that takes the opening the test scripts (scriptOpening); and one whose count moves
// in steps (steppedCount).
extern const SoundDevice scriptedSoundDevice;
extern const SoundDevice scriptedSoundDeviceWithoutDrop;
extern const SoundDevice scriptedSoundDeviceOpening;
extern const SoundDevice scriptedSoundDeviceStepped;

// The core's calls so far, one line each: "open(44100)", "opening()", "close()", "drop()".
const std::vector<std::string>& scriptedDeviceCalls();
void clearScriptedDeviceCalls();

// A report to the core, as the output's thread makes one: heardFrames heard at atNs.
void reportScripted(int64_t heardFrames, int64_t atNs);

// The opening of scriptedSoundDeviceOpening: waiting at the first looksWaiting looks, then then.
void scriptOpening(int looksWaiting, SoundOpening then);

// The next frames the core mixes, 16-bit stereo, pulled as the output's thread pulls.
std::vector<int16_t> pullScripted(int frames);

// Whether a drop returns before its queue is gone, as an output that drops on its own thread
// does; finishScriptedDrop then finishes it.
void setScriptedDropDeferred(bool deferred);
void finishScriptedDrop();

// A drop pulls this many frames before its queue is gone (a server's request that came in
// between the seek and the drop); what that pull gave is kept here.
const int scriptedDropRaceFrames = 256;
const std::vector<int16_t>& scriptedPulledInDrop();
