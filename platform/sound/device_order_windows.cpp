// The outputs of the Windows build: WASAPI, whose clock reports what the endpoint plays, and
// waveOut where WASAPI cannot be had; the first that opens wins.
#include "platform/sound/core/sound_device.h"
#include "platform/sound/wasapi/sound_device_wasapi.h"
#include "platform/sound/waveout/sound_device_waveout.h"

const SoundDevice* const soundDeviceOrder[] = {&wasapiSoundDevice, &waveOutSoundDevice};
const int soundDeviceCount = sizeof soundDeviceOrder / sizeof soundDeviceOrder[0];
