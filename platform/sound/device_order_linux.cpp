// The outputs of the Linux build in the order users expect, the first that opens winning:
// PipeWire where its daemon runs, then a PulseAudio server, then SDL's audio.
#include "platform/sound/core/sound_device.h"
#include "platform/sound/pipewire/sound_device_pipewire.h"
#include "platform/sound/pulse/sound_device_pulse.h"
#include "platform/sound/sdl/sound_device_sdl.h"

const SoundDevice* const soundDeviceOrder[] = {&pipewireSoundDevice, &pulseSoundDevice,
                                               &sdlSoundDevice};
const int soundDeviceCount = sizeof soundDeviceOrder / sizeof soundDeviceOrder[0];
