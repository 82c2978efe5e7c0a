// Cost of the ribbon layer at show time 30,001 ms, its heaviest frame (27,008 vertices), drawn
// by the frame's own drawRibbonLayer: the CPU time of the geometry with the strip's GL calls
// discarded, and the wall time of a whole 800 x 600 frame (clear, the eighteen ribbons,
// glFinish) on the headless context.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdint>

#include "media/music.h"
#include "platform/gl/headless_gl.h"
#include "show/frame.h"
#include "show/scene.h"

namespace {

// While set, the strip's calls are counted and go no further; otherwise they reach GL.
bool discardStrip = false;
int64_t vertexCount = 0;

const float heaviestFrameMs = 30001.0f;
const int frameWidth = 800;
const int frameHeight = 600;

} // namespace

extern "C" {
void __real_glBegin(GLenum mode);
void __real_glEnd();
void __real_glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void __real_glVertex3f(GLfloat x, GLfloat y, GLfloat z);

void __wrap_glBegin(GLenum mode) {
    if (!discardStrip) {
        __real_glBegin(mode);
    }
}
void __wrap_glEnd() {
    if (!discardStrip) {
        __real_glEnd();
    }
}
void __wrap_glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    if (!discardStrip) {
        __real_glColor4f(r, g, b, a);
    }
}
void __wrap_glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    ++vertexCount;
    if (!discardStrip) {
        __real_glVertex3f(x, y, z);
    } else {
        benchmark::DoNotOptimize(x + y + z);
    }
}
}

namespace {

// Opens the 800 x 600 context with the show's scene state and projection; false skips.
bool openFrame(benchmark::State& state) {
    std::string error;
    if (!openHeadlessGl(frameWidth, frameHeight, &error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    setSceneState();
    applyViewport(frameWidth, frameHeight);
    return true;
}

// Reports the vertices of one frame, which must be the heaviest frame's 27,008.
void reportVertices(benchmark::State& state) {
    state.counters["vertices"] = benchmark::Counter(static_cast<double>(vertexCount) /
                                                    static_cast<double>(state.iterations()));
}

void ribbonGeometry(benchmark::State& state) {
    if (!openFrame(state)) {
        return;
    }
    showTimeMs = heaviestFrameMs;
    discardStrip = true;
    vertexCount = 0;
    for (auto _ : state) {
        drawRibbonLayer();
    }
    discardStrip = false;
    reportVertices(state);
    closeHeadlessGl();
}

void ribbonFrame(benchmark::State& state) {
    if (!openFrame(state)) {
        return;
    }
    showTimeMs = heaviestFrameMs;
    vertexCount = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawRibbonLayer();
        glFinish();
    }
    reportVertices(state);
    closeHeadlessGl();
}

} // namespace

BENCHMARK(ribbonGeometry)->Unit(benchmark::kMicrosecond);
// llvmpipe rasterises on threads of its own, so the frame is timed on the wall clock.
BENCHMARK(ribbonFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
