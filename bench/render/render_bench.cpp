// Per-frame costs of the offline renderer at 800 x 600 on the headless context: a whole frame
// drawn (with glFinish, so the rasteriser's work is counted), the RGBA readback, the conversion
// to 4:4:4 full-range YCbCr and the flash check of a frame. The whole-show figure is a process
// measurement (see docs/performance.md).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "render/flash_check.h"
#include "render/show_frames.h"
#include "render/y4m.h"

namespace {

const int width = 800, height = 600;
// The heaviest frame of the ribbons (27,008 vertices) and one with a title card at full alpha.
const int32_t heavyMs = 30001, cardMs = 10000;

bool openFrames(benchmark::State& state) {
    const RenderOutcome opened = openShowFrames(width, height);
    if (opened.status != renderDone) {
        state.SkipWithError(opened.message.c_str());
        return false;
    }
    return true;
}

void drawFrame(benchmark::State& state) {
    if (!openFrames(state)) {
        return;
    }
    const int32_t ms = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        drawShowFrame(ms);
        glFinish();
    }
    closeShowFrames();
}
BENCHMARK(drawFrame)->Arg(heavyMs)->Arg(cardMs)->Unit(benchmark::kMillisecond)->UseRealTime();

void readFrame(benchmark::State& state) {
    if (!openFrames(state)) {
        return;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    drawShowFrame(heavyMs);
    glFinish();
    for (auto _ : state) {
        readShowFrameRgbaBottomUp(rgba.data());
        benchmark::DoNotOptimize(rgba.data());
    }
    closeShowFrames();
}
BENCHMARK(readFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Converts the heaviest frame as drawn (mostly black, like most frames of the show).
void convertFrame(benchmark::State& state) {
    if (!openFrames(state)) {
        return;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    drawShowFrame(heavyMs);
    readShowFrameRgbaBottomUp(rgba.data());
    closeShowFrames();
    std::vector<uint8_t> planes(static_cast<size_t>(width) * height * 3);
    for (auto _ : state) {
        rgbaBottomUpToYuv444(rgba.data(), width, height, planes.data());
        benchmark::DoNotOptimize(planes.data());
    }
}
BENCHMARK(convertFrame)->Unit(benchmark::kMillisecond);

// The flash check of one frame as a stream's frame comes to it (4:4:4 planes, converted back
// to RGB), alternating between two frames one frame period apart at the heaviest time, so that
// every pixel that moves is worked through; and of a frame the same as the one before.
void checkFrame(benchmark::State& state) {
    if (!openFrames(state)) {
        return;
    }
    const bool moving = state.range(0) != 0;
    std::vector<std::vector<uint8_t>> planes(2);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int i = 0; i < 2; ++i) {
        drawShowFrame(heavyMs + (moving ? i * 17 : 0));
        readShowFrameRgbaBottomUp(rgba.data());
        planes[i].resize(static_cast<size_t>(width) * height * 3);
        rgbaBottomUpToYuv444(rgba.data(), width, height, planes[i].data());
    }
    closeShowFrames();
    FlashCheck check;
    startFlashCheck(&check, width, height);
    int64_t frame = 0;
    for (auto _ : state) {
        checkFlashYuv444Frame(&check, planes[frame % 2].data(), frame * 16667);
        ++frame;
    }
}
BENCHMARK(checkFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
