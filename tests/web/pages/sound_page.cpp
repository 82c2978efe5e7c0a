// A page that plays the show's music as the show does, without its window: the click on its
// button stands for the start question's answer, then music start and one clock sample per
// animation frame, with the seeks the test asks for. What it saw is kept in Module.soundPage:
// frames as [performance time ms, position ms], seeks as [performance time ms, target ms], and
// the times music start began and ended (startMs, startedMs).
#include <emscripten.h>

#include <cstdint>

#include "media/music.h"

namespace {

// Waits for the click on the page's button, whose handler lets the page's audio start.
// clang-format off
EM_ASYNC_JS(void, waitForStartClick, (), {
    Module.soundPage = {frames : [], seeks : [], seekByMs : 0};
    await new Promise(function(resolve) {
        document.getElementById("start").addEventListener("click", function() {
            Module.startSoundFromGesture();
            resolve();
        }, {once : true});
    });
});
// clang-format on

// Records the frame's sample, waits for the next animation frame, and returns the seek the
// test asked for meanwhile (ms from the clock, 0 for none).
// clang-format off
EM_ASYNC_JS(int, nextFrame, (int positionMs), {
    Module.soundPage.frames.push([ performance.now(), positionMs ]);
    await new Promise(function(resolve) { requestAnimationFrame(resolve); });
    var by = Module.soundPage.seekByMs;
    Module.soundPage.seekByMs = 0;
    return by;
});
// clang-format on

// clang-format off
EM_JS(void, recordMusicStart, (int ended), {
    Module.soundPage[ended ? "startedMs" : "startMs"] = performance.now();
});

EM_JS(void, recordSeek, (int targetMs), {
    Module.soundPage.seeks.push([ performance.now(), targetMs ]);
});
// clang-format on

} // namespace

int main() {
    waitForStartClick();
    recordMusicStart(0);
    startMusic();
    recordMusicStart(1);
    for (;;) {
        showTimeMs = static_cast<float>(musicPositionMs());
        const int seekBy = nextFrame(static_cast<int>(showTimeMs));
        if (seekBy != 0) {
            const int32_t target = static_cast<int32_t>(showTimeMs + static_cast<float>(seekBy));
            recordSeek(target);
            seekMusicMs(target);
        }
    }
}
