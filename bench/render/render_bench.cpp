// Per-frame costs of the offline renderer at 800 x 600 on the headless context: a whole frame
// drawn (with glFinish, so the rasteriser's work is counted), the RGBA readback, and the
// conversion to 4:4:4 full-range YCbCr. The whole-show figure is a process measurement (see
// docs/performance.md).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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

} // namespace

BENCHMARK_MAIN();
