// The sound core's output in a browser page, over the page's side (sound_pre_web.js): an audio
// worklet plays the mix in chunks that the page pulls from the core ahead of time, and the
// timing pairs come from the context's output timestamp (the context time being heard and the
// performance time at which it was), mapped to the frames pulled through the context frame at
// which the worklet began each chunk.
#include "platform/sound/web/sound_device_web.h"

#include <emscripten.h>

#include <vector>

namespace {

const double nsPerMs = 1e6;

std::vector<int16_t> chunkBuffer;

// clang-format off
EM_JS(int, webChunkFrames, (), {
    return Module.soundChunkFrames;
});

// Opens the page's output at rateHz, pulling into buffer; 1 when it opened. Waits for the
// worklet's module (the show's thread sleeps meanwhile).
EM_ASYNC_JS(int, webOpenOutput, (int rateHz, int16_t* buffer), {
    return await Module.soundOpenOutput(rateHz, buffer);
});

EM_JS(void, webCloseOutput, (), {
    Module.soundCloseOutput();
});

EM_JS(void, webDropOutput, (), {
    Module.soundDropOutput();
});

EM_JS(int, webOutputTiming, (double* pair), {
    return Module.soundOutputTiming(pair);
});
// clang-format on

bool openWeb(int rateHz) {
    chunkBuffer.assign(static_cast<size_t>(webChunkFrames()) * deviceChannels, 0);
    return webOpenOutput(rateHz, chunkBuffer.data()) != 0;
}

void closeWeb() {
    webCloseOutput();
}

// The page runs pulls on its own thread only, the show's: none runs between the core's notice
// and the worklet's drop, and the pulls that follow the drop (the page refills its lead at once)
// carry the placed music.
void dropWeb() {
    soundCoreDropped();
    webDropOutput();
}

void pollWeb() {
    double pair[2] = {0, 0};
    const int found = webOutputTiming(pair);
    if (found < 0) {
        soundCoreGone();
    } else if (found > 0) {
        // performance.now() is the steady clock of this build.
        soundCoreReport(static_cast<int64_t>(pair[0]), static_cast<int64_t>(pair[1] * nsPerMs));
    }
}

} // namespace

// Called by the page's side for each chunk it hands the output.
extern "C" EMSCRIPTEN_KEEPALIVE void soundWebPull(int frames) {
    const int room = static_cast<int>(chunkBuffer.size() / deviceChannels);
    soundCorePull(chunkBuffer.data(), frames < room ? frames : room);
}

const SoundDevice webSoundDevice = {"web", openWeb, nullptr, closeWeb, pollWeb, dropWeb};
