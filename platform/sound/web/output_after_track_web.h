// The page's output as the browser build plays it: the Web Audio output (sound_device_web.h),
// opened only once the page has the music track.
#pragma once

#include "platform/sound/core/sound_device.h"

extern const SoundDevice afterTrackSoundDevice;
