// Frames of the show in a headless context: the same set-up calls as the show's window (less
// music start, which would read the track and write to standard output), the still sound
// backend as the clock, and the show's own renderFrame for every frame.
#include "render/show_frames.h"

#include "media/cards.h"
#include "media/music.h"
#include "render/headless_gl.h"
#include "shell/scene.h"
#include "show/frame.h"

int openShowFrames(int width, int height, std::string* error) {
    const char* reason = nullptr;
    if (!openHeadlessGl(width, height, &reason)) {
        *error = std::string("no GL context: ") + reason;
        return 0;
    }
    applyViewport(width, height);
    setSceneState();
    loadCardTextures();
    return 1;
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
