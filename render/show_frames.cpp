// Frames of the show in a headless context: the same set-up calls as the show's window (less
// music start, which would read the track and write to standard output), the still sound
// backend as the clock, and the show's own renderFrame for every frame.
#include "render/show_frames.h"

#include <sched.h>
#include <unistd.h>

#include <cstdlib>

#include "media/cards.h"
#include "media/music.h"
#include "platform/gl/headless_gl.h"
#include "show/frame.h"
#include "show/scene.h"

namespace {

// Cores kept for the drawing thread and the writer thread of a range render.
const long coresForRenderer = 2;

// Mesa's software rasteriser starts one thread per core by default; they then compete with the
// drawing and the writer thread, and on two cores the whole show renders fastest with none
// (docs/performance.md). So it gets the cores beyond those two. A value the user set wins.
void chooseRasteriserThreads() {
    if (std::getenv("LP_NUM_THREADS") != nullptr) {
        return;
    }
    const long cores = usableCores();
    const long threads = cores > coresForRenderer ? cores - coresForRenderer : 0;
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
}

} // namespace

RenderOutcome openShowFrames(int width, int height) {
    chooseRasteriserThreads();
    std::string reason;
    if (!openHeadlessGl(width, height, &reason)) {
        return renderFailure(std::string("no GL context: ") + reason);
    }
    applyViewport(width, height);
    setSceneState();
    loadCardTextures();
    return renderOk();
}

void drawShowFrame(int32_t ms) {
    seekMusicMs(ms);
    renderFrame();
}

void readShowFrameRgb(std::vector<uint8_t>& rgb) {
    readHeadlessRgb(rgb);
}

void readShowFrameRgbaBottomUp(uint8_t* rgba) {
    readHeadlessRgbaBottomUp(rgba);
}

void closeShowFrames() {
    closeHeadlessGl();
}

void preloadShowFrames() {
    preloadHeadlessGl();
}

int usableCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return CPU_COUNT(&allowed);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online < 1 ? 1 : static_cast<int>(online);
}
