// The output of the browser build: the page's Web Audio, opened once the page has the track.
#include "platform/sound/core/sound_device.h"
#include "platform/sound/web/output_after_track_web.h"

const SoundDevice* const soundDeviceOrder[] = {&afterTrackSoundDevice};
const int soundDeviceCount = sizeof soundDeviceOrder / sizeof soundDeviceOrder[0];
