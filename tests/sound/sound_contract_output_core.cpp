// The sound contract suite's output on the sound core: LANTERNFALL_SOUND_DEVICE names one output of
// the build's order to open alone.
#include "tests/sound/sound_contract_output.h"

#include <cstdlib>

#include "platform/sound/core/sound_core.h"
#include "platform/sound/sound.h"

bool initContractOutput(int rateHz, int channels) {
    return soundCoreInitNamed(std::getenv("LANTERNFALL_SOUND_DEVICE"), rateHz, channels);
}

const char* contractOutputName() {
    return soundOutputName();
}
