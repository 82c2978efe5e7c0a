// The output on SDL2's audio device (SDL_AUDIODRIVER chooses SDL's own driver).
#pragma once

#include "platform/sound/core/sound_device.h"

extern const SoundDevice sdlSoundDevice;
