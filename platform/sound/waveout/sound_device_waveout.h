// The output on the Windows multimedia wave device (waveOut through the wave mapper): the
// fallback where WASAPI cannot be had.
#pragma once

#include "platform/sound/core/sound_device.h"

extern const SoundDevice waveOutSoundDevice;
