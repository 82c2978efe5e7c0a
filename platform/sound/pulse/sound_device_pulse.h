// The output on a PulseAudio server (PulseAudio itself, or the one of PipeWire), native through
// libpulse: PULSE_SERVER and the client configuration choose the server.
#pragma once

#include "platform/sound/core/sound_device.h"

extern const SoundDevice pulseSoundDevice;
