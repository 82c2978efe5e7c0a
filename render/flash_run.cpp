// Report and plot files appear whole or not at all, as every output of the renderer does.
#include "render/flash_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/pngtex/png_write.h"
#include "render/flash_plot.h"
#include "render/output_file.h"
#include "render/y4m_read.h"

namespace {

// Runs a flash check over a video stream and turns its result into a report, an optional plot and
// an outcome. checkY4mStream reads frames one at a time into a FlashCheck and, if the stream ends
// well, hands it to finishFlashCheck, which summarizes it, writes the report, then the plot, and
// gives the verdict last. Files are written under a partial name and put in place by commitOutput;
// on failure the partial is discarded. An outcome other than renderDone stops the later steps.
RenderOutcome writeReport(const std::string& path, const std::string& text) {
    if (path == "-") {
        // stdout is buffered, so the flush is part of the test: without it a failed write could go
        // unnoticed until after success was returned.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0) {
            return streamWriteFailure(errno);
        }
        return renderOk();
    }
    const std::string partial = partialPathFor(path);
    FILE* file = std::fopen(partial.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int writeError = errno;
    // Closing flushes what fwrite left in the buffer, so a full disk may show up only here; a
    // failed close must keep the partial from being committed.
    if (file != nullptr && std::fclose(file) != 0) {
        written = false;
    }
    if (!written) {
        discardOutput(partial);
        return renderFailure("cannot write " + path + ": " + std::strerror(writeError));
    }
    return commitOutput(partial, path);
}

// Draws into a local buffer, which drawFlashPlot sizes itself, and encodes that to the partial
// file before committing it.
RenderOutcome writePlot(const std::string& path, const FlashCheck& check) {
    std::vector<uint8_t> rgb;
    drawFlashPlot(check, &rgb);
    const std::string partial = partialPathFor(path);
    std::string error;
    if (!pngWriteRgb(partial.c_str(), flashPlotWidth, flashPlotHeight, rgb.data(), &error)) {
        discardOutput(partial);
        return renderFailure("cannot write " + path + ": " + error);
    }
    return commitOutput(partial, path);
}

} // namespace

RenderOutcome finishFlashCheck(const FlashCheck& check, const std::string& reportPath,
                               const std::string& plotPath) {
    const FlashSummary summary = summarizeFlashes(check);
    const RenderOutcome reported = writeReport(reportPath, flashReport(check, summary));
    if (reported.status != renderDone) {
        return reported;
    }
    // The plot comes before the verdict, so a failing video still gets its plot; an output that
    // can't be written is returned in place of the verdict.
    if (!plotPath.empty()) {
        const RenderOutcome plotted = writePlot(plotPath, check);
        if (plotted.status != renderDone) {
            return plotted;
        }
    }
    if (!summary.passed) {
        return RenderOutcome{flashCheckFailed,
                             "flash check failed: " + flashFailureLine(check, summary)};
    }
    return renderOk();
}

RenderOutcome checkY4mStream(const std::string& inputPath, const std::string& reportPath,
                             const std::string& plotPath,
                             const volatile std::sig_atomic_t* interrupted) {
    FILE* file = inputPath == "-" ? stdin : std::fopen(inputPath.c_str(), "rb");
    if (file == nullptr) {
        return renderFailure("cannot read " + inputPath + ": " + std::strerror(errno));
    }
    Y4mInput input;
    RenderOutcome outcome = openY4mInput(file, &input);
    FlashCheck check;
    if (outcome.status == renderDone) {
        // The check needs the picture size, which is known only once the stream's header has been
        // read.
        startFlashCheck(&check, input.width, input.height);
    }
    std::vector<uint8_t> rgb;
    // Ends in three ways: got turns false at the end of the stream with outcome still done, a read
    // error changes outcome, or an interruption does. Only the first goes on to a report.
    for (bool got = true; outcome.status == renderDone && got;) {
        if (*interrupted) {
            outcome = renderInterruption();
            break;
        }
        // Full-range 4:4:4 planes are checked as they are, only their changed pixels made RGB.
        if (y4mFrameIsYuv444Full(input)) {
            outcome = readY4mFrame(&input, &got);
            if (got) {
                // framesRead already counts this frame, so its index is one less, and the first
                // frame is timed as index 0.
                checkFlashYuv444Frame(&check, input.frame.data(),
                                      y4mFrameTimeUs(input, input.framesRead - 1));
            }
            continue;
        }
        outcome = readY4mFrameRgb(&input, &rgb, &got);
        if (got) {
            checkFlashFrame(&check, rgb.data(), 3, static_cast<ptrdiff_t>(input.width) * 3,
                            y4mFrameTimeUs(input, input.framesRead - 1));
        }
    }
    // Standard input was not opened here, so it is left open.
    if (file != stdin) {
        std::fclose(file);
    }
    if (outcome.status == renderDone && input.framesRead == 0) {
        outcome = renderFailure("the stream holds no frames"); // no verdict on nothing
    }
    if (outcome.status != renderDone) {
        const std::string where = inputPath == "-" ? "standard input" : inputPath;
        // Only the message gains the input's name; the status is kept, so callers can still tell
        // an interruption from a failure.
        return RenderOutcome{outcome.status, where + ": " + outcome.message};
    }
    return finishFlashCheck(check, reportPath, plotPath);
}
