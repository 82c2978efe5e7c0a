// The sound core's output in a browser page (Web Audio).
#pragma once

#include "platform/sound/core/sound_device.h"

extern const SoundDevice webSoundDevice;
