// The output on WASAPI in shared mode (the default render endpoint's IAudioClient), the first
// choice on Windows, and the conversion of its clock's stamps to the core's steady clock.
#pragma once

#include <cstdint>

#include "platform/sound/core/sound_device.h"

extern const SoundDevice wasapiSoundDevice;

// The steady-clock nanoseconds (steadyNowNs) of a performance-counter stamp as IAudioClock
// reports it, in 100 ns units. The steady clock counts the same counter in nanoseconds: exact
// where the counter runs at 10 MHz, within 100 ns elsewhere.
int64_t steadyNsOfCounterStamp(uint64_t stamp100ns);
