// The order of the core's tests: the scripted output alone.
#include "platform/sound/core/sound_device.h"
#include "platform/sound/scripted/sound_device_scripted.h"

const SoundDevice* const soundDeviceOrder[] = {&scriptedSoundDevice};
const int soundDeviceCount = sizeof soundDeviceOrder / sizeof soundDeviceOrder[0];
