// Chunks of a range for a job runner: frames first..last of a range, by frame number, each
// written as its own PNG file; a chunk run again draws only the frames its directory lacks.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/frame_pipeline.h"
#include "render/outcome.h"

// Frame numbers of a range, both inclusive; frame n shows fromMs + floor(n * 1000 / fps).
struct FrameSpan {
    int64_t first, last;
};

// The file name of frame n in a frames directory: frame-00042.png (at least five digits).
std::string frameFileName(int64_t frame);

// The chunk firstFrame..lastFrame of a range of frameCount frames, lastFrame cut to the range's
// last frame, so that chunks of a fixed length cover any range. A usage error when the chunk is
// empty or starts past the range's last frame.
RenderOutcome chooseChunk(int64_t firstFrame, int64_t lastFrame, int64_t frameCount,
                          FrameSpan* chunk);

// The runs of frames of chunk, in order, for which complete(frame) is false.
std::vector<FrameSpan> missingRuns(const FrameSpan& chunk,
                                   const std::function<bool(int64_t)>& complete);

// Reads width and height from a PNG file's header; false when path is no PNG file.
bool pngFileSize(const std::string& path, int* width, int* height);

// Whether sink.directory holds frame n whole. A frame file of another size is a failure: the
// directory then mixes the frames of two videos.
RenderOutcome frameComplete(const FrameSink& sink, int64_t frame, bool* complete);

// Draws the frames of chunk that sink.directory lacks, in show frames contexts of its own (none
// when nothing is missing). range gives the range's start, rate and frame count.
RenderOutcome renderPngChunk(const RangePlan& range, const FrameSpan& chunk, const FrameSink& sink,
                             const volatile std::sig_atomic_t* interrupted);
