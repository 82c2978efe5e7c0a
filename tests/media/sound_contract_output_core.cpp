// The sound contract suite's output on the sound core: LF_SOUND_DEVICE names one output of the
// build's order to open alone.
#include "tests/media/sound_contract_output.h"

#include <cstdlib>
#include <cstring>

#include "platform/sound/core/sound_core.h"
#include "platform/sound/sound.h"

signed char initContractOutput(int rateHz, int channels) {
    const char* wanted = std::getenv("LF_SOUND_DEVICE");
    if (wanted == nullptr || *wanted == '\0') {
        return FSOUND_Init(rateHz, channels, 0);
    }
    for (int i = 0; i < soundDeviceCount; ++i) {
        if (std::strcmp(soundDeviceOrder[i]->name, wanted) == 0) {
            return soundCoreInitOn(soundDeviceOrder[i], rateHz, channels);
        }
    }
    return 0;
}

const char* contractOutputName() {
    return soundOutputName();
}
