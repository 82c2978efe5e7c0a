// A range as a YUV4MPEG2 stream drawn by several processes at once: one per core, each with a
// GL context of its own, so that frames are drawn side by side while the show's layers keep
// their single-threaded state.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "render/frame_pipeline.h"

// How many drawing processes suit a range of frameCount frames: one per core, at most
// maxStreamWorkers, at most one per frame.
int streamWorkerCount(int64_t frameCount);

// Writes the stream header and every frame of the plan (first 0, stride 1) to stream, frames
// drawn by workers processes started here; the calling process must not hold a GL context.
// With a flash check, each frame is also checked, in frame order; stream may then be null.
// On failure the message is the first failing drawing process's own, when one told it.
RenderOutcome streamRangeInWorkers(const RangePlan& plan, int width, int height, int workers,
                                   FILE* stream, FlashCheck* flash,
                                   const volatile std::sig_atomic_t* interrupted);
