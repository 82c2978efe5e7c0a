// Renders a range of frames with the writing overlapped: the main thread draws and reads back
// each frame while a writer thread converts and writes the one before, through a bounded
// queue of frame buffers.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "render/flash_check.h"
#include "render/outcome.h"

enum FrameSinkKind { pngFilesSink, y4mStreamSink, discardSink };

struct FrameSink {
    FrameSinkKind kind;
    FILE* stream;          // y4mStreamSink: the stream header is already written
    std::string directory; // pngFilesSink: frame-00000.png, ... go here
    int width, height;
    FlashCheck* flash; // when not null, every frame is checked for flashes, in frame order
};

// Which frames of a range one renderRange call draws: indices first, first + stride, ...
// below count, of the range whose frame i shows fromMs + floor(i * 1000 / fps).
struct RangePlan {
    int32_t fromMs;
    int fps;
    int64_t count;
    int64_t first;
    int64_t stride;
    bool progressBar; // show the bar (on a terminal) for the frames of this call
};

// Draws and writes the frames of the plan in the current show frames context. Stops early
// when *interrupted becomes nonzero. Done when every frame was written; interrupted, a failed
// stream write (y4mStreamSink) or a failure otherwise. discardSink writes nothing (the frames
// are drawn for the flash check alone).
RenderOutcome renderRange(const RangePlan& plan, const FrameSink& sink,
                          const volatile std::sig_atomic_t* interrupted);
