// The output of the browser build: the page's Web Audio.
#include "platform/sound/core/sound_device.h"
#include "platform/sound/web/sound_device_web.h"

const SoundDevice* const soundDeviceOrder[] = {&webSoundDevice};
const int soundDeviceCount = sizeof soundDeviceOrder / sizeof soundDeviceOrder[0];
