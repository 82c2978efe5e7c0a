// The sound core's own calls beyond the library's interface, for the tests and the measuring
// tools: which output opened, and a look at the heard clock beside the server's report.
#pragma once

#include <cstdint>

#include "platform/sound/core/heard_clock.h"
#include "platform/sound/core/sound_device.h"

// FSOUND_Init on the given device alone instead of the build's order. True when it opened.
bool soundCoreInitOn(const SoundDevice* device, int mixRate, int maxSoftwareChannels);

// FSOUND_Init on the output of the build's order called name alone (false when there is none
// of that name), or on the whole order when name is null or "". True when an output opened.
bool soundCoreInitNamed(const char* name, int mixRate, int maxSoftwareChannels);

// The name of the output that opened ("" with none, or after the server went away).
const char* soundOutputName();

// The timing as a position query takes it: the output polled, the pair the core keeps from the
// output's reports (false with none) and the heard clock's device frame at atNs once that pair
// is taken in.
bool soundCoreCompare(int64_t atNs, TimingPair* serverPair, double* heardFrame);
