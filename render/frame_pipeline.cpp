// The range pipeline: a few frame buffers cycle between the drawing thread (which owns the GL
// context) and one writer thread (colour conversion, PNG encoding, writes). The queue holds at
// most queueFrames frames, so memory stays bounded whatever the range.
#include "render/frame_pipeline.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/pngtex/png_write.h"
#include "render/frame_chunk.h"
#include "render/frame_clock.h"
#include "render/output_file.h"
#include "render/progress.h"
#include "render/show_frames.h"
#include "render/y4m.h"

namespace {

// Enough to keep the writer busy while a frame is drawn; more only costs memory.
const int queueFrames = 3;

// One reusable buffer. At any moment it is in ready, in spare, or held by one thread, so its
// pixels need no lock of their own.
struct FrameJob {
    int64_t index;
    int32_t ms;                // its show time
    std::vector<uint8_t> rgba; // bottom row first, as GL reads it
};

// State shared by the two threads. lock guards the deques, the flags and writeOutcome; written is
// atomic because the drawing thread reads it for progress without the lock. One condition variable
// serves both directions, so changes use notify_all and each waiter tests its own predicate.
struct FrameQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<FrameJob*> ready; // drawn, to be written, in frame order
    std::deque<FrameJob*> spare; // free for the next frame
    // Tells the writer that no more frames are coming. The writer also sets it itself after a
    // failed write.
    bool drawingDone;
    bool writeFailed;
    RenderOutcome writeOutcome;
    std::atomic<int64_t> written;
};

// Lives as long as the writer thread, so the conversion buffer is allocated for the first frame
// and reused, the size being the same.
struct WriterScratch {
    std::vector<uint8_t> converted;
};

RenderOutcome writeY4mFrame(const FrameSink& sink, const FrameJob& job, WriterScratch* scratch) {
    scratch->converted.resize(static_cast<size_t>(sink.width) * sink.height * 3);
    rgbaBottomUpToYuv444(job.rgba.data(), sink.width, sink.height, scratch->converted.data());
    // Writes the marker, then three full-size planes. The - 1 leaves out the string's terminating
    // zero, which must not reach the stream.
    if (std::fwrite(y4mFrameMarker, 1, sizeof y4mFrameMarker - 1, sink.stream) !=
            sizeof y4mFrameMarker - 1 ||
        std::fwrite(scratch->converted.data(), 1, scratch->converted.size(), sink.stream) !=
            scratch->converted.size()) {
        return streamWriteFailure(errno);
    }
    return renderOk();
}

void flipToRgb(const uint8_t* rgba, int width, int height, uint8_t* rgb) {
    for (int row = 0; row < height; ++row) {
        // Target row 0 takes the last source row, so a 1080-row picture starts from source row
        // 1079. Alpha is dropped.
        const uint8_t* source = rgba + static_cast<size_t>(height - 1 - row) * width * 4;
        uint8_t* target = rgb + static_cast<size_t>(row) * width * 3;
        for (int x = 0; x < width; ++x) {
            target[3 * x] = source[4 * x];
            target[3 * x + 1] = source[4 * x + 1];
            target[3 * x + 2] = source[4 * x + 2];
        }
    }
}

RenderOutcome writePngFrame(const FrameSink& sink, const FrameJob& job, WriterScratch* scratch) {
    scratch->converted.resize(static_cast<size_t>(sink.width) * sink.height * 3);
    flipToRgb(job.rgba.data(), sink.width, sink.height, scratch->converted.data());
    // Named by the frame's number in the whole range, which is how frameComplete finds it on a
    // later run.
    const std::string path = sink.directory + "/" + frameFileName(job.index);
    const std::string partial = partialPathFor(path);
    std::string error;
    if (!pngWriteRgb(partial.c_str(), sink.width, sink.height, scratch->converted.data(), &error)) {
        discardOutput(partial);
        return renderFailure(error);
    }
    return commitOutput(partial, path);
}

void runWriter(const FrameSink* sink, FrameQueue* queue) {
    WriterScratch scratch;
    for (;;) {
        FrameJob* job = nullptr;
        {
            std::unique_lock<std::mutex> hold(queue->lock);
            queue->changed.wait(hold,
                                [queue] { return !queue->ready.empty() || queue->drawingDone; });
            // drawingDone alone does not end the thread: frames still queued are written first,
            // even after an interruption.
            if (queue->ready.empty()) {
                return;
            }
            job = queue->ready.front();
            queue->ready.pop_front();
        }
        // Done outside the lock so drawing can go on meanwhile. A sink of neither kind writes
        // nothing, and the frame goes straight to the flash check.
        const RenderOutcome written =
            sink->kind == y4mStreamSink  ? writeY4mFrame(*sink, *job, &scratch)
            : sink->kind == pngFilesSink ? writePngFrame(*sink, *job, &scratch)
                                         : renderOk();
        if (sink->flash != nullptr && written.status == renderDone) {
            const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(sink->width) * 4;
            // Starts at the last row in memory, which is the top of the picture, and steps back
            // with a negative row size, so no flipped copy is needed. The time is widened before
            // scaling to microseconds, as a 32-bit product would overflow after about 35 minutes.
            checkFlashFrame(sink->flash, job->rgba.data() + (sink->height - 1) * rowBytes, 4,
                            -rowBytes, int64_t(job->ms) * 1000);
        }
        std::lock_guard<std::mutex> hold(queue->lock);
        // Must come after the flash check, since the drawing thread may overwrite the pixels as
        // soon as the buffer is spare.
        queue->spare.push_back(job);
        if (written.status == renderDone) {
            ++queue->written;
        } else {
            queue->writeFailed = true;
            queue->writeOutcome = written;
            // Lets the writer's next wait end instead of blocking on an empty queue, while
            // writeFailed, set above, releases a drawing thread waiting in takeSpare.
            queue->drawingDone = true;
            for (FrameJob* dropped : queue->ready) {
                queue->spare.push_back(dropped);
            }
            queue->ready.clear();
        }
        queue->changed.notify_all();
    }
}

// A spare buffer for the next frame, or null once the writer has failed.
FrameJob* takeSpare(FrameQueue* queue) {
    std::unique_lock<std::mutex> hold(queue->lock);
    // This wait is what bounds memory: when all three buffers are drawn or being written, drawing
    // pauses until one comes back.
    queue->changed.wait(hold, [queue] { return !queue->spare.empty() || queue->writeFailed; });
    if (queue->writeFailed) {
        return nullptr;
    }
    FrameJob* job = queue->spare.front();
    queue->spare.pop_front();
    return job;
}

// Passes the buffer to the writer; the drawing thread must not touch job afterwards.
void handOver(FrameQueue* queue, FrameJob* job) {
    std::lock_guard<std::mutex> hold(queue->lock);
    queue->ready.push_back(job);
    queue->changed.notify_all();
}

void finishDrawing(FrameQueue* queue) {
    std::lock_guard<std::mutex> hold(queue->lock);
    queue->drawingDone = true;
    queue->changed.notify_all();
}

} // namespace

RenderOutcome renderRange(const RangePlan& plan, const FrameSink& sink,
                          const volatile std::sig_atomic_t* interrupted) {
    // The queue holds pointers into this vector, so it must not be resized, and it must outlive
    // the writer, which is joined before returning.
    std::vector<FrameJob> jobs(queueFrames);
    FrameQueue queue;
    queue.drawingDone = queue.writeFailed = false;
    queue.written = 0;
    for (FrameJob& job : jobs) {
        job.rgba.resize(static_cast<size_t>(sink.width) * sink.height * 4);
        queue.spare.push_back(&job);
    }
    const int64_t frames =
        plan.first < plan.count ? (plan.count - plan.first + plan.stride - 1) / plan.stride : 0;
    Progress progress;
    startProgress(&progress, frames);
    progress.shown = progress.shown && plan.progressBar;
    std::thread writer(runWriter, &sink, &queue);
    bool stopped = false;
    for (int64_t i = plan.first; i < plan.count; i += plan.stride) {
        // The interrupt flag is tested before each frame, and a null from either cause ends the
        // loop.
        FrameJob* job = *interrupted ? nullptr : takeSpare(&queue);
        if (job == nullptr) {
            stopped = true;
            break;
        }
        job->index = i;
        job->ms = rangeFrameMs(plan.fromMs, i, plan.fps);
        drawShowFrame(job->ms);
        readShowFrameRgbaBottomUp(job->rgba.data());
        handOver(&queue, job);
        showProgress(&progress, queue.written);
    }
    // Must precede the join, or the writer would wait forever for another frame. After the join
    // the outcome can be read without the lock.
    finishDrawing(&queue);
    writer.join();
    showProgress(&progress, queue.written);
    endProgress(&progress);
    // Tested before stopped, because a failed write also makes takeSpare return null and sets
    // stopped; the other order would report it as an interruption.
    if (queue.writeFailed) {
        return queue.writeOutcome;
    }
    if (stopped) {
        return renderInterruption();
    }
    return renderOk();
}
