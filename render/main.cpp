// lanternfall-render: draws frames of the show with no display, through the show's own layers,
// as a PNG, a PNG sequence, a YUV4MPEG2 stream, a video with sound, or a contact sheet.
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
#include "render/find_data.h"
#include "render/frame_clock.h"
#include "render/frame_pipeline.h"
#include "render/options.h"
#include "render/output_file.h"
#include "render/show_frames.h"
#include "render/stream_workers.h"
#include "render/video.h"
#include "render/y4m.h"

#ifndef LANTERNFALL_VERSION
#define LANTERNFALL_VERSION "unknown"
#endif

namespace {

const int usageStatus = 2;
const int failureStatus = 1;
const int interruptedStatus = 130;
const int maxSheetSide = 20000;
const std::string streamWriteError = "cannot write the stream";
const size_t streamBufferBytes = 1 << 20;

volatile std::sig_atomic_t interrupted = 0;
// The status of a failure, when the failing step knows better than failureStatus.
int failedStatus = failureStatus;

void noteInterrupt(int) {
    interrupted = 1;
}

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

int usageError(const std::string& message) {
    std::fprintf(stderr, "lanternfall-render: %s (see --help)\n", message.c_str());
    return usageStatus;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "lanternfall-render: %s\n", message.c_str());
    return message == "interrupted" ? interruptedStatus : failedStatus;
}

int writePicture(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
                 std::string* error) {
    const std::string partial = partialPathFor(path);
    if (!pngWriteRgb(partial.c_str(), width, height, rgb.data(), error)) {
        *error = "cannot write " + path + ": " + *error;
        discardOutput(partial);
        return 0;
    }
    return commitOutput(partial, path, error);
}

// Runs draw with the show frames context of the options' size open around it.
template <typename Draw>
int withShowFrames(const RenderOptions& options, std::string* error, Draw draw) {
    if (!openShowFrames(options.width, options.height, error)) {
        return 0;
    }
    int drawn = draw();
    closeShowFrames();
    return drawn;
}

int renderStill(const RenderOptions& options, std::string* error) {
    std::vector<uint8_t> rgb;
    if (!withShowFrames(options, error, [&] {
            drawShowFrame(options.atMs);
            readShowFrameRgb(rgb);
            return 1;
        })) {
        return 0;
    }
    return writePicture(options.outputPath, options.width, options.height, rgb, error);
}

int renderSheet(const RenderOptions& options, const SheetLayout& layout, std::string* error) {
    std::vector<uint8_t> rgb;
    if (!withShowFrames(options, error, [&] {
            drawContactSheet(layout, options.everyMs, &rgb);
            return 1;
        })) {
        return 0;
    }
    if (interrupted) {
        *error = "interrupted";
        return 0;
    }
    return writePicture(options.outputPath, layout.width, layout.height, rgb, error);
}

RangePlan rangePlan(const RenderOptions& options) {
    return RangePlan{options.fromMs,
                     options.fps,
                     rangeFrameCount(options.fromMs, options.toMs, options.fps),
                     0,
                     1,
                     true};
}

// Writes the header and every frame of the range to stream: drawn by one process per core,
// or here when there is one core.
int streamRange(const RenderOptions& options, FILE* stream, std::string* error) {
    std::setvbuf(stream, nullptr, _IOFBF, streamBufferBytes);
    const RangePlan plan = rangePlan(options);
    const int workers = streamWorkerCount(plan.count);
    if (workers > 1) {
        return streamRangeInWorkers(plan, options.width, options.height, workers, stream,
                                    &interrupted, &failedStatus, error);
    }
    return withShowFrames(options, error, [&] {
        const std::string header = y4mHeader(options.width, options.height, options.fps);
        if (std::fwrite(header.data(), 1, header.size(), stream) != header.size()) {
            *error = streamWriteError + ": " + std::strerror(errno);
            return 0;
        }
        const FrameSink sink{y4mStreamSink, stream, std::string(), options.width, options.height};
        return renderRange(plan, sink, &interrupted, error);
    });
}

int renderY4mFile(const RenderOptions& options, std::string* error) {
    if (options.outputPath == "-") {
        return streamRange(options, stdout, error) && std::fflush(stdout) == 0;
    }
    const std::string partial = partialPathFor(options.outputPath);
    FILE* stream = std::fopen(partial.c_str(), "wb");
    if (stream == nullptr) {
        *error = "cannot write " + options.outputPath + ": " + std::strerror(errno);
        return 0;
    }
    int written = streamRange(options, stream, error);
    if (std::fclose(stream) != 0 && written) {
        *error = "cannot write " + options.outputPath + ": " + std::strerror(errno);
        written = 0;
    }
    if (!written) {
        discardOutput(partial);
        return 0;
    }
    return commitOutput(partial, options.outputPath, error);
}

int renderVideo(const RenderOptions& options, const std::string& encoder, std::string* error) {
    const std::string track = absolutePath(dataFilePath(musicFileName));
    if (std::FILE* file = std::fopen(track.c_str(), "rb")) {
        std::fclose(file);
    } else {
        *error = std::string("--video needs the track ") + musicFileName +
                 ", which is not in the data directory";
        return 0;
    }
    const std::string partial = partialPathFor(options.outputPath);
    FILE* stream = nullptr;
    pid_t encoderPid = 0;
    if (!startVideoEncoder(encoder, track, options.fromMs, partial, &stream, &encoderPid, error)) {
        return 0;
    }
    std::string streamError;
    int streamed = streamRange(options, stream, &streamError);
    int encoded = finishVideoEncoder(stream, encoderPid, error);
    if (!streamed || !encoded) {
        // A failing encoder makes the stream's writes fail too: then its reason is the one.
        if (!streamed && (encoded || streamError == "interrupted" ||
                          streamError.compare(0, streamWriteError.size(), streamWriteError) != 0)) {
            *error = streamError;
        }
        discardOutput(partial);
        return 0;
    }
    return commitOutput(partial, options.outputPath, error);
}

int renderPngDir(const RenderOptions& options, std::string* error) {
    if (!makeOutputDirectory(options.outputPath, error)) {
        return 0;
    }
    const FrameSink sink{pngFilesSink, nullptr, options.outputPath, options.width, options.height};
    return withShowFrames(
        options, error, [&] { return renderRange(rangePlan(options), sink, &interrupted, error); });
}

int renderChosenForm(const RenderOptions& options, const std::string& encoder,
                     const SheetLayout& layout, std::string* error) {
    switch (options.form) {
    case stillForm:
        return renderStill(options, error);
    case sheetForm:
        return renderSheet(options, layout, error);
    case rangeForm:
        break;
    }
    switch (options.rangeOutput) {
    case pngDirOutput:
        return renderPngDir(options, error);
    case y4mOutput:
        return renderY4mFile(options, error);
    case videoOutput:
        return renderVideo(options, encoder, error);
    }
    return 0;
}

// Everything after the options are known good: data, context, frames.
int render(RenderOptions options, const std::string& encoder, const SheetLayout& layout) {
    if (options.outputPath != "-") {
        options.outputPath = absolutePath(options.outputPath);
    }
    std::string error;
    if (!useDataDirectory(options.dataDir, &error)) {
        return failure(error);
    }
    return renderChosenForm(options, encoder, layout, &error) ? 0 : failure(error);
}

} // namespace

int main(int argc, char** argv) {
    RenderOptions options;
    std::string error;
    if (!parseRenderOptions(argc, argv, &options, &error)) {
        return usageError(error);
    }
    if (options.help || options.version) {
        std::fputs(options.help ? renderUsage() : "lanternfall-render " LANTERNFALL_VERSION "\n",
                   stdout);
        return 0;
    }
    SheetLayout layout =
        sheetLayout(options.everyMs, options.columns, options.width, options.height);
    if (options.form == sheetForm &&
        (layout.width > maxSheetSide || layout.height > maxSheetSide)) {
        return usageError("the sheet would be " + std::to_string(layout.width) + "x" +
                          std::to_string(layout.height) +
                          " pixels; choose a smaller --size or a longer --every");
    }
    std::string encoder;
    if (options.form == rangeForm && options.rangeOutput == videoOutput) {
        encoder = findOnPath("ffmpeg");
        if (encoder.empty()) {
            return failure("--video needs ffmpeg, which is not on PATH (on Debian: apt install "
                           "ffmpeg)");
        }
    }
    catchSignals();
    return render(options, encoder, layout);
}
