// Frame times of a range: whole milliseconds, rounded down, so a frame never shows a time
// after the one it stands for.
#include "render/frame_clock.h"

namespace {
const int64_t msPerSecond = 1000;
}

int64_t rangeFrameCount(int32_t fromMs, int32_t toMs, int fps) {
    // floor(i * 1000 / fps) <= span  <=>  i * 1000 < (span + 1) * fps.
    const int64_t span = static_cast<int64_t>(toMs) - fromMs;
    return ((span + 1) * fps + msPerSecond - 1) / msPerSecond;
}

int32_t rangeFrameMs(int32_t fromMs, int64_t index, int fps) {
    return static_cast<int32_t>(fromMs + index * msPerSecond / fps);
}
