// The sound core's output on SDL2's audio device, the fallback for any system: SDL reports no
// server latency, so a frame counts as heard when its callback asks for it.
#include "platform/sound/sdl/sound_device_sdl.h"

#include <SDL.h>

namespace {

// Device buffer in frames: 2048 at 44.1 kHz is 46.4 ms, the spacing of the timing pairs and
// the most a seek waits before it is heard.
const int deviceBufferFrames = 2048;

struct SdlOutput {
    SDL_AudioDeviceID id;
    bool audioStarted; // the SDL audio subsystem is initialised by us
};

SdlOutput output = {0, false};

// Each callback reports the frames pulled before it as heard at its time.
void SDLCALL fillDeviceBuffer(void*, Uint8* out, int bytes) {
    const int64_t callbackNs = steadyNowNs();
    soundCoreReport(soundCorePulledFrames(), callbackNs);
    soundCorePull(reinterpret_cast<int16_t*>(out), bytes / bytesPerFrame);
}

void closeSdl() {
    if (output.id != 0) {
        SDL_CloseAudioDevice(output.id);
        output.id = 0;
    }
    if (output.audioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        output.audioStarted = false;
    }
}

bool openSdl(int rateHz) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    output.audioStarted = true;
    SDL_AudioSpec wanted = {};
    wanted.freq = rateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = deviceChannels;
    wanted.samples = deviceBufferFrames;
    wanted.callback = fillDeviceBuffer;
    SDL_AudioSpec obtained = {};
    // No changes allowed: SDL converts to the device's own format behind the callback.
    output.id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (output.id == 0) {
        closeSdl();
        return false;
    }
    SDL_PauseAudioDevice(output.id, 0);
    return true;
}

} // namespace

const SoundDevice sdlSoundDevice = {"sdl", openSdl, nullptr, closeSdl, nullptr, nullptr};
