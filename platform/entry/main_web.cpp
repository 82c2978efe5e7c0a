// The page's entry: hands over to the show's WinMain with no previous instance, an empty command
// line and the ordinary show command, and when the show is over, however it ended, lets the
// music play up to what the last frame showed, closes the sound output and tells the page.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>

#include "platform/clock/steady_clock.h"
#include "platform/present/present.h"
#include "platform/sound/sound.h"
#include "platform/window/win32.h"

namespace {

// The longest the music plays on after the show is over (ns): a frame is foreseen at most a
// few of the page's frame periods ahead.
const int64_t longestPlayOutNs = 1000000000;
const double nsPerMs = 1e6;

// clang-format off
EM_JS(void, pageShowEnded, (), { lfPage.showEnded(); });
EM_ASYNC_JS(void, pageWaitMs, (double ms), {
    await new Promise(function(resolve) { setTimeout(resolve, ms); });
});
// clang-format on

// The show's clock is the music heard at the moment its frame is seen, which is ahead of what is
// heard when the frame is drawn (by a frame and a half and the compositor's depth; at 8 frames a
// second, a fifth of a second and more): the last frame's music is heard only once that moment
// has come, and an output closed at once would cut it (the fade-out's end, at the show's end).
void playUpToLastFrame() {
    const int64_t now = steadyNowNs();
    const int64_t until = std::min(presentLatestVisibleNs(), now + longestPlayOutNs);
    if (until > now) {
        pageWaitMs(static_cast<double>(until - now) / nsPerMs);
    }
}

} // namespace

int main(int, char**) {
    char commandLine[] = "";
    int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOW);
    // A page runs no exit handlers: the music stops here, before the notice says the show ended.
    playUpToLastFrame();
    FSOUND_Close();
    pageShowEnded();
    return status;
}
