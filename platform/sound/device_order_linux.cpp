// The outputs of the Linux build in the order users expect; the first that opens wins.
#include "platform/sound/core/sound_device.h"
#include "platform/sound/sdl/sound_device_sdl.h"

const SoundDevice* const soundDeviceOrder[] = {&sdlSoundDevice};
const int soundDeviceCount = sizeof soundDeviceOrder / sizeof soundDeviceOrder[0];
