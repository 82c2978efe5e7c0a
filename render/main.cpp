// lanternfall-render: draws frames of the show with no display, through the show's own layers,
// as a PNG, a PNG sequence, a YUV4MPEG2 stream, a video with sound, a video segment, or a contact
// sheet.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "media/data_dir.h"
#include "media/music.h"
#include "platform/pngtex/png_write.h"
#include "render/contact_sheet.h"
#include "render/frame_chunk.h"
#include "render/find_data.h"
#include "render/flash_run.h"
#include "render/frame_clock.h"
#include "render/frame_pipeline.h"
#include "render/options.h"
#include "render/outcome.h"
#include "render/output_file.h"
#include "render/show_frames.h"
#include "render/stream_workers.h"
#include "render/video.h"
#include "render/y4m.h"

namespace {

// Limit on each side of the finished contact sheet, checked in main before anything is drawn; a
// side of exactly 20000 still passes. At three bytes a pixel, a sheet at the limit on both sides
// takes 1.2 billion bytes.
const int maxSheetSide = 20000;
// 1048576 bytes, handed to setvbuf by streamRange and by the chunk branch of renderSegment before
// they write a frame.
const size_t streamBufferBytes = 1 << 20;

// Written by the signal handler and polled through its address by the drawing code, so it has the
// type the language lets a handler write. Nothing sets it back to zero: one signal ends the whole
// run.
volatile std::sig_atomic_t interrupted = 0;

// The flash check of the range being drawn, when --flash-check asks for one.
FlashCheck* rangeCheck = nullptr;

// Does no more than set the flag, since few library calls may be made inside a handler. Closing
// the context and removing partial files is left to the normal return path, once the drawing code
// has seen the flag.
void noteInterrupt(int) {
    interrupted = 1;
}

// SA_RESTART makes a blocked read or write carry on after the handler returns instead of failing
// with EINTR, so an interrupt isn't mistaken for a failed stream write; the flag alone reports it.
void catchSignals() {
    struct sigaction action = {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader that goes away (ffmpeg failing, a closed pipe) shows as a write error.
    signal(SIGPIPE, SIG_IGN);
}

// Tells a render's outcome (nothing when done; a usage error points to --help) and gives its
// exit code.
int report(const RenderOutcome& outcome) {
    if (outcome.status != renderDone) {
        std::fprintf(stderr, "lanternfall-render: %s%s\n", outcome.message.c_str(),
                     outcome.status == renderUsageError ? " (see --help)" : "");
    }
    return exitCodeFor(outcome.status);
}

// The picture is written under the partial name and goes to commitOutput once pngWriteRgb has
// succeeded, so a half-written PNG doesn't appear under the asked name. The message gives the
// asked path, not the partial one.
RenderOutcome writePicture(const std::string& path, int width, int height,
                           const std::vector<uint8_t>& rgb) {
    const std::string partial = partialPathFor(path);
    std::string error;
    if (!pngWriteRgb(partial.c_str(), width, height, rgb.data(), &error)) {
        discardOutput(partial);
        return renderFailure("cannot write " + path + ": " + error);
    }
    return commitOutput(partial, path);
}

// Runs draw with the show frames context of the options' size open around it.
template <typename Draw> RenderOutcome withShowFrames(const RenderOptions& options, Draw draw) {
    // When opening fails, draw isn't run and there is nothing to close. Otherwise draw's own
    // failure is held in drawn until the context is closed, then returned, so callers needn't
    // close it on any outcome they return from draw.
    const RenderOutcome opened = openShowFrames(options.width, options.height);
    if (opened.status != renderDone) {
        return opened;
    }
    RenderOutcome drawn = draw();
    closeShowFrames();
    return drawn;
}

// The pixels are copied into rgb while the context is open; the PNG is written from that copy
// after withShowFrames has closed it.
RenderOutcome renderStill(const RenderOptions& options) {
    std::vector<uint8_t> rgb;
    RenderOutcome drawn = withShowFrames(options, [&] {
        drawShowFrame(options.atMs);
        readShowFrameRgb(rgb);
        return renderOk();
    });
    if (drawn.status != renderDone) {
        return drawn;
    }
    return writePicture(options.outputPath, options.width, options.height, rgb);
}

// The context has the size of one thumbnail (the options' width and height), while the picture
// written has the size of the whole layout.
RenderOutcome renderSheet(const RenderOptions& options, const SheetLayout& layout) {
    std::vector<uint8_t> rgb;
    RenderOutcome drawn = withShowFrames(options, [&] {
        drawContactSheet(layout, options.everyMs, &rgb);
        return renderOk();
    });
    if (drawn.status != renderDone) {
        return drawn;
    }
    // Read after the drawing: if a signal came meanwhile, the run ends as interrupted and no sheet
    // is written.
    if (interrupted) {
        return renderInterruption();
    }
    return writePicture(options.outputPath, layout.width, layout.height, rgb);
}

// The whole range: from index 0, stride 1, with the progress bar. The count is an upper bound on
// the index, so a caller wanting a part changes first and count, as renderSegment does. At 60 fps,
// frame 5880 shows 5880 * 1000 / 60 = 98000 ms after fromMs.
RangePlan rangePlan(const RenderOptions& options) {
    return RangePlan{options.fromMs,
                     options.fps,
                     rangeFrameCount(options.fromMs, options.toMs, options.fps),
                     0,
                     1,
                     true};
}

// Writes the header and every frame of the range to stream (none when null: the frames are
// drawn for the flash check alone): drawn by one process per core, or here when there is one.
RenderOutcome streamRange(const RenderOptions& options, FILE* stream) {
    // setvbuf has to come before any other operation on the stream, so this stands ahead of the
    // header. Full buffering applies to standard output too, even on a terminal.
    if (stream != nullptr) {
        std::setvbuf(stream, nullptr, _IOFBF, streamBufferBytes);
    }
    const RangePlan plan = rangePlan(options);
    // With several workers no context is opened here and no header is written here:
    // streamRangeInWorkers gets the stream still untouched, with the size and plan. The
    // single-process path below does both itself.
    const int workers = streamWorkerCount(plan.count);
    if (workers > 1) {
        return streamRangeInWorkers(plan, options.width, options.height, workers, stream,
                                    rangeCheck, &interrupted);
    }
    return withShowFrames(options, [&] {
        // The header goes out before renderRange starts, because a y4mStreamSink expects it to be
        // in the stream already. A null stream skips it and selects discardSink, which draws for
        // the check alone.
        const std::string header = y4mHeader(options.width, options.height, options.fps);
        if (stream != nullptr &&
            std::fwrite(header.data(), 1, header.size(), stream) != header.size()) {
            return streamWriteFailure(errno);
        }
        const FrameSink sink{stream != nullptr ? y4mStreamSink : discardSink,
                             stream,
                             std::string(),
                             options.width,
                             options.height,
                             rangeCheck};
        return renderRange(plan, sink, &interrupted);
    });
}

// Standard output is written directly, with no partial file to put in place or remove. Up to a
// buffer's worth of frames may still be unwritten when streamRange returns, so the flush is what
// brings out a late write error.
RenderOutcome renderY4mFile(const RenderOptions& options) {
    if (options.outputPath == "-") {
        RenderOutcome streamed = streamRange(options, stdout);
        if (streamed.status == renderDone && std::fflush(stdout) != 0) {
            return streamWriteFailure(errno);
        }
        return streamed;
    }
    const std::string partial = partialPathFor(options.outputPath);
    FILE* stream = std::fopen(partial.c_str(), "wb");
    if (stream == nullptr) {
        return renderFailure("cannot write " + options.outputPath + ": " + std::strerror(errno));
    }
    RenderOutcome written = streamRange(options, stream);
    // fclose writes out the last buffered bytes and can fail there, for example on a full disk. It
    // stands first in the condition so that the file is closed on every outcome, but its error
    // replaces the result only when nothing failed earlier.
    if (std::fclose(stream) != 0 && written.status == renderDone) {
        written = renderFailure("cannot write " + options.outputPath + ": " + std::strerror(errno));
    }
    if (written.status != renderDone) {
        discardOutput(partial);
        return written;
    }
    return commitOutput(partial, options.outputPath);
}

// Ends an encoder's run: waits for the encoder, then puts the output in place, or removes its
// partial file and says why. A failing encoder makes the stream's writes fail too: then its
// reason is the one.
RenderOutcome finishEncodedOutput(const RenderOptions& options, const RenderOutcome& streamed,
                                  FILE* stream, pid_t encoderPid, const std::string& partial) {
    // Waited for even when the streaming failed: the encoder's result is needed to choose which
    // reason to report.
    const RenderOutcome encoded = finishVideoEncoder(stream, encoderPid);
    if (streamed.status != renderDone || encoded.status != renderDone) {
        discardOutput(partial);
        // An interruption or drawing failure is reported as it is, whatever the encoder says. A
        // failed stream write is reported only if the encoder ended well; when both failed, the
        // encoder's reason is returned. If streaming was done and the encoder failed, that also
        // falls through to encoded.
        if (streamed.status != renderDone &&
            (encoded.status == renderDone || streamed.status != streamWriteFailed)) {
            return streamed;
        }
        return encoded;
    }
    return commitOutput(partial, options.outputPath);
}

// Needs useDataDirectory to have run, which render sees to, because the track is looked up among
// the data files.
RenderOutcome renderVideo(const RenderOptions& options, const std::string& encoder) {
    const std::string track = absolutePath(dataFilePath(musicFileName));
    // Opened and closed again just to learn that the track can be read, so a missing one is told
    // by name before an encoder is started.
    if (std::FILE* file = std::fopen(track.c_str(), "rb")) {
        std::fclose(file);
    } else {
        return renderFailure(std::string("--video needs the track ") + musicFileName +
                             ", which is not in the data directory");
    }
    const std::string partial = partialPathFor(options.outputPath);
    FILE* stream = nullptr;
    pid_t encoderPid = 0;
    const RenderOutcome started =
        startVideoEncoder(encoder, track, options.fromMs, partial, &stream, &encoderPid);
    // Returns without finishEncodedOutput, which needs a started encoder's stream and process id.
    if (started.status != renderDone) {
        return started;
    }
    // streamRange is an argument, so it has finished writing before finishEncodedOutput gets the
    // stream and ends the encoder's run.
    return finishEncodedOutput(options, streamRange(options, stream), stream, encoderPid, partial);
}

// The range, or the chunk of it that --first-frame and --last-frame name, as one video segment:
// a chunk is drawn here, in one context (a farm runs one chunk per core), the whole range by
// one process per core.
RenderOutcome renderSegment(const RenderOptions& options, const std::string& encoder) {
    const std::string partial = partialPathFor(options.outputPath);
    FILE* stream = nullptr;
    pid_t encoderPid = 0;
    const RenderOutcome started = startSegmentEncoder(encoder, partial, &stream, &encoderPid);
    if (started.status != renderDone) {
        return started;
    }
    RenderOutcome streamed;
    // A chunk doesn't go through streamRange, which might split it among workers; the buffer,
    // header and sink are therefore set up again here, in the same order.
    if (!options.chunked) {
        streamed = streamRange(options, stream);
    } else {
        std::setvbuf(stream, nullptr, _IOFBF, streamBufferBytes);
        RangePlan plan = rangePlan(options);
        plan.first = options.firstFrame;
        // count bounds the index and isn't the number of frames, while lastFrame is inclusive. A
        // chunk from 100 to 199 gives first 100 and count 200, which draws 100 frames.
        plan.count = options.lastFrame + 1;
        streamed = withShowFrames(options, [&] {
            const std::string header = y4mHeader(options.width, options.height, options.fps);
            if (std::fwrite(header.data(), 1, header.size(), stream) != header.size()) {
                return streamWriteFailure(errno);
            }
            const FrameSink sink{y4mStreamSink, stream,         std::string(),
                                 options.width, options.height, rangeCheck};
            return renderRange(plan, sink, &interrupted);
        });
    }
    return finishEncodedOutput(options, streamed, stream, encoderPid, partial);
}

RenderOutcome renderPngDir(const RenderOptions& options) {
    const RenderOutcome made = makeOutputDirectory(options.outputPath);
    if (made.status != renderDone) {
        return made;
    }
    // The same sink serves the whole range and a chunk. For a chunk rangeCheck is null, because
    // chooseFlashForm refuses a chunk together with --flash-check.
    const FrameSink sink{pngFilesSink,  nullptr,        options.outputPath,
                         options.width, options.height, rangeCheck};
    // renderPngChunk is called without a context opened here, unlike the whole range below. It
    // gets the plan of the full range, with the chunk apart as a span of its first and last frame.
    if (options.chunked) {
        return renderPngChunk(rangePlan(options), FrameSpan{options.firstFrame, options.lastFrame},
                              sink, &interrupted);
    }
    return withShowFrames(options,
                          [&] { return renderRange(rangePlan(options), sink, &interrupted); });
}

RenderOutcome renderRangeOutput(const RenderOptions& options, const std::string& encoder) {
    switch (options.rangeOutput) {
    case pngDirOutput:
        return renderPngDir(options);
    case y4mOutput:
        return renderY4mFile(options);
    case videoOutput:
        return renderVideo(options, encoder);
    case segmentOutput:
        return renderSegment(options, encoder);
    // Chosen by chooseFlashForm alone, so a flash check is in force here and the frames are drawn
    // for it.
    case noFrameOutput:
        return streamRange(options, nullptr);
    }
    return renderFailure("no output chosen");
}

// The range as asked, each frame also checked for flashes; the report once all are drawn.
RenderOutcome renderCheckedRange(const RenderOptions& options, const std::string& encoder) {
    // The check lives in this call, and rangeCheck lends it to the sinks and workers. The pointer
    // is cleared as soon as the range returns, so it doesn't outlast the object. A range that
    // failed or was interrupted gets no report.
    FlashCheck check;
    startFlashCheck(&check, options.width, options.height);
    rangeCheck = &check;
    const RenderOutcome rendered = renderRangeOutput(options, encoder);
    rangeCheck = nullptr;
    if (rendered.status != renderDone) {
        return rendered;
    }
    return finishFlashCheck(check, options.flash.reportPath, options.flash.plotPath);
}

RenderOutcome renderChosenForm(const RenderOptions& options, const std::string& encoder,
                               const SheetLayout& layout) {
    switch (options.form) {
    case stillForm:
        return renderStill(options);
    case sheetForm:
        return renderSheet(options, layout);
    case checkStreamForm:
        return checkY4mStream(options.flash.inputPath, options.flash.reportPath,
                              options.flash.plotPath, &interrupted);
    case rangeForm:
        break;
    }
    // A report path that isn't empty is the sign that --flash-check was given; takeFlashValue
    // refuses an empty one, so the two can't be confused.
    if (!options.flash.reportPath.empty()) {
        return renderCheckedRange(options, encoder);
    }
    return renderRangeOutput(options, encoder);
}

// Everything after the options are known good: data, context, frames.
int render(RenderOptions options, const std::string& encoder, const SheetLayout& layout) {
    // An empty name means the option wasn't given, and "-" stands for a standard stream, so both
    // stay as they are. The options are this function's own copy, so the caller's names don't
    // change.
    for (std::string* path : {&options.outputPath, &options.flash.reportPath,
                              &options.flash.plotPath, &options.flash.inputPath}) {
        if (!path->empty() && *path != "-") {
            *path = absolutePath(*path);
        }
    }
    if (options.form == checkStreamForm) {
        return report(renderChosenForm(options, encoder, layout)); // no show data needed
    }
    const RenderOutcome found = useDataDirectory(options.dataDir);
    if (found.status != renderDone) {
        return report(found);
    }
    return report(renderChosenForm(options, encoder, layout));
}

} // namespace

int main(int argc, char** argv) {
    RenderOptions options;
    const RenderOutcome parsed = parseRenderOptions(argc, argv, &options);
    if (parsed.status != renderDone) {
        return report(parsed);
    }
    // Comes before the other checks because parsing stops at --help or --version, leaving the
    // options unvalidated.
    if (options.help || options.version) {
        std::fputs(options.help ? renderUsage() : "lanternfall-render " LANTERNFALL_VERSION "\n",
                   stdout);
        return doneExit;
    }
    // Computed for each form from values that are at least 1, but read just for the sheet.
    SheetLayout layout =
        sheetLayout(options.everyMs, options.columns, options.width, options.height);
    if (options.form == sheetForm &&
        (layout.width > maxSheetSide || layout.height > maxSheetSide)) {
        return report(usageFailure("the sheet would be " + std::to_string(layout.width) + "x" +
                                   std::to_string(layout.height) +
                                   " pixels; choose a smaller --size or a longer --every"));
    }
    // Stays empty for outputs that need no encoder. Looking it up here means a missing ffmpeg is
    // told before any data is looked for or any frame drawn.
    std::string encoder;
    if (options.form == rangeForm &&
        (options.rangeOutput == videoOutput || options.rangeOutput == segmentOutput)) {
        encoder = findOnPath("ffmpeg");
        if (encoder.empty()) {
            return report(renderFailure(
                std::string(options.rangeOutput == videoOutput ? "--video" : "--segment") +
                " needs ffmpeg, which is not on PATH (on Debian: apt install ffmpeg)"));
        }
    }
    // Installed after the cheap checks and before render, which may start encoders and leave
    // partial files to remove. Until here a signal ends the process in the default way.
    catchSignals();
    return render(options, encoder, layout);
}
