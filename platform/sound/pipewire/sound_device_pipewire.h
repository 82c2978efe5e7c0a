// The output on a PipeWire daemon, native through libpipewire (PIPEWIRE_REMOTE chooses the
// daemon). It opens only where a session manager links the stream to a sink.
#pragma once

#include "platform/sound/core/sound_device.h"

extern const SoundDevice pipewireSoundDevice;
