// Frame chunks: bounds against the range, which frames a directory already holds (a frame file
// is renamed into place only once whole, so one that is there and reads as a PNG of the
// chunk's size is complete), and drawing the rest run by run.
#include "render/frame_chunk.h"

#include <cstdio>
#include <cstring>

#include "render/show_frames.h"

namespace {

// Draws the frames of a chunk that are not yet on disk, so that an interrupted job can be run
// again cheaply. chooseChunk fits the requested frames to the range; renderPngChunk then probes
// each frame's file through frameComplete and pngFileSize, and missingRuns groups the gaps into
// runs. The show frames contexts are opened once, after the probing, and shared by a renderRange
// call per run. Frame numbers stay those of the whole range throughout, since file names and show
// times are derived from them.
const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Signature, IHDR's length and type, then its width and height, 4 bytes each, big-endian.
const size_t pngHeaderBytes = 24;
// The 8-byte signature and 4-byte length put the type at 12; its 4 bytes put width at 16 and
// height at 20, ending at 24.
const size_t ihdrTypeOffset = 12, widthOffset = 16, heightOffset = 20;
// The PNG limit of 2^31 - 1, which is also the largest value a 32-bit int holds, so sizes that
// pass can be cast to int.
const uint32_t maxPngSide = 0x7fffffff;

// Widening before the shift keeps a high first byte out of an int's sign bit. The bytes 00 00 07
// 80 give 7 * 256 + 128 = 1920.
uint32_t bigEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

std::string frameFileName(int64_t frame) {
    char name[40];
    // Five digits is a minimum: 42 becomes 00042, while 123456 keeps its six digits.
    std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(frame));
    return name;
}

RenderOutcome chooseChunk(int64_t firstFrame, int64_t lastFrame, int64_t frameCount,
                          FrameSpan* chunk) {
    if (firstFrame > lastFrame) {
        return usageFailure("--first-frame " + std::to_string(firstFrame) +
                            " is after --last-frame " + std::to_string(lastFrame));
    }
    if (firstFrame >= frameCount) {
        return usageFailure("--first-frame " + std::to_string(firstFrame) +
                            " is past the range, whose frames are 0 to " +
                            std::to_string(frameCount - 1));
    }
    chunk->first = firstFrame;
    // With 250 frames, a request for 200..299 becomes 200..249, while one starting at 250 has
    // already been refused above.
    chunk->last = lastFrame < frameCount ? lastFrame : frameCount - 1;
    return renderOk();
}

// Asks complete once per frame in ascending order, extending the last run while gaps are adjacent.
// For 0..5 with 2 and 3 present the runs are 0..1 and 4..5.
std::vector<FrameSpan> missingRuns(const FrameSpan& chunk,
                                   const std::function<bool(int64_t)>& complete) {
    std::vector<FrameSpan> runs;
    for (int64_t frame = chunk.first; frame <= chunk.last; ++frame) {
        if (complete(frame)) {
            continue;
        }
        if (!runs.empty() && runs.back().last == frame - 1) {
            runs.back().last = frame;
        } else {
            runs.push_back(FrameSpan{frame, frame});
        }
    }
    return runs;
}

// Reads only the first 24 bytes, so it says nothing about the pixel data. On false, width and
// height are left untouched.
bool pngFileSize(const std::string& path, int* width, int* height) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    unsigned char header[pngHeaderBytes];
    const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!read || std::memcmp(header, pngSignature, sizeof pngSignature) != 0 ||
        std::memcmp(header + ihdrTypeOffset, "IHDR", 4) != 0) {
        return false;
    }
    const uint32_t w = bigEndian32(header + widthOffset), h = bigEndian32(header + heightOffset);
    if (w == 0 || h == 0 || w > maxPngSide || h > maxPngSide) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

RenderOutcome frameComplete(const FrameSink& sink, int64_t frame, bool* complete) {
    const std::string path = sink.directory + "/" + frameFileName(frame);
    int width = 0, height = 0;
    // Missing, or not a PNG at all (no frame of ours): drawn again.
    *complete = pngFileSize(path, &width, &height);
    // A size mismatch returns a failure with complete still true, so callers must look at the
    // outcome first.
    if (*complete && (width != sink.width || height != sink.height)) {
        return renderFailure(path + " is " + sizeText(width, height) + ", not " +
                             sizeText(sink.width, sink.height) +
                             ": a frames directory holds the frames of one video");
    }
    return renderOk();
}

RenderOutcome renderPngChunk(const RangePlan& range, const FrameSpan& chunk, const FrameSink& sink,
                             const volatile std::sig_atomic_t* interrupted) {
    RenderOutcome checked = renderOk();
    const std::vector<FrameSpan> runs = missingRuns(chunk, [&](int64_t frame) {
        bool complete = false;
        // After the first failure no more files are opened. The remaining frames then count as
        // missing, which does no harm because checked is tested before runs is used.
        if (checked.status == renderDone) {
            checked = frameComplete(sink, frame, &complete);
        }
        return complete;
    });
    // Returning here when nothing is missing spares opening the contexts.
    if (checked.status != renderDone || runs.empty()) {
        return checked;
    }
    const RenderOutcome opened = openShowFrames(sink.width, sink.height);
    if (opened.status != renderDone) {
        return opened;
    }
    RenderOutcome drawn = renderOk();
    for (const FrameSpan& run : runs) {
        RangePlan plan = range;
        plan.first = run.first;
        // count acts as an end bound, one past the last frame, because renderRange loops while i <
        // count. A run of 4..5 becomes first 4, count 6.
        plan.count = run.last + 1;
        plan.stride = 1;
        drawn = renderRange(plan, sink, interrupted);
        if (drawn.status != renderDone) {
            break;
        }
    }
    // Reached after a failed run as well, since the loop breaks rather than returns; every
    // successful open is thus paired with a close.
    closeShowFrames();
    return drawn;
}
