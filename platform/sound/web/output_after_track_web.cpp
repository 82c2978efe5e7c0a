// The page's Web Audio output, opened once the page has the music track. The page starts the
// program while the track still arrives, and music start reads the track's file right after the
// output opens: the open waits for the track to be in (or found missing), while the page shows
// its progress.
#include "platform/sound/web/output_after_track_web.h"

#include <emscripten.h>

#include "platform/sound/web/sound_device_web.h"

namespace {

// Waits until the page's track is in its file or known to be missing; at once where the page
// fetches no track. Tells the page's loading display that the show waits for it.
// clang-format off
EM_ASYNC_JS(void, pageWaitForTrack, (), {
    if (typeof Module.waitForTrack === "function") {
        await Module.waitForTrack();
    }
});

EM_JS(void, pageMusicStep, (const char* step), {
    if (typeof Module.musicStep === "function") {
        Module.musicStep(UTF8ToString(step));
    }
});
// clang-format on

bool openOnceTrackIn(int rateHz) {
    pageWaitForTrack();
    // The output may wait seconds for the browser to let its context run and keep time.
    pageMusicStep("output");
    const bool opened = webSoundDevice.open(rateHz);
    if (!opened) {
        pageMusicStep("no output");
    }
    return opened;
}

void closeWebOutput() {
    webSoundDevice.close();
}

void pollWebOutput() {
    webSoundDevice.poll();
}

void dropWebOutput() {
    webSoundDevice.drop();
}

} // namespace

const SoundDevice afterTrackSoundDevice = {"web",          openOnceTrackIn, nullptr,
                                           closeWebOutput, pollWebOutput,   dropWebOutput};
