// The sound contract suite's output on the Windows sound layer: the wave mapper's device, the
// one output there is.
#include "tests/media/sound_contract_output.h"

#include "platform/sound/sound.h"

namespace {
bool opened = false;
}

signed char initContractOutput(int rateHz, int channels) {
    const signed char result = FSOUND_Init(rateHz, channels, 0);
    opened = result == 1;
    return result;
}

const char* contractOutputName() {
    return opened ? "winmm" : "";
}
