// The renderer's command line: which frames to draw, at what size, and where they go.
#pragma once

#include <cstdint>
#include <string>

#include "render/outcome.h"

enum RenderForm { stillForm, rangeForm, sheetForm, checkStreamForm };
enum RangeOutput { pngDirOutput, y4mOutput, videoOutput, segmentOutput, noFrameOutput };

// The flash check: of the frames of a range (drawn, or read by checkStreamForm).
struct FlashOptions {
    std::string reportPath; // --flash-check; empty when not checking, '-' for standard output
    std::string plotPath;   // --flash-plot; empty for none
    std::string inputPath;  // --check-y4m (checkStreamForm); '-' for standard input
};

struct RenderOptions {
    bool help;
    bool version;
    RenderForm form;
    RangeOutput rangeOutput; // rangeForm only
    std::string outputPath;  // --png, --png-dir, --y4m, --video, --segment or --contact-sheet
    std::string dataDir;     // empty: ./data, else the installed data
    int32_t atMs;            // stillForm
    int32_t fromMs, toMs;    // rangeForm, both inclusive
    int fps;                 // rangeForm
    int32_t everyMs;         // sheetForm
    int columns;             // sheetForm
    int width, height;       // frame size; for the sheet, the size of one thumbnail
    // --png-dir or --segment with --first-frame or --last-frame: the chunk of frame numbers
    // drawn (the last cut to the range's end); with --png-dir, frames already in the directory
    // kept.
    bool chunked;
    int64_t firstFrame, lastFrame;
    FlashOptions flash;
};

// Parses argv (argv[0] is the program). Done also for --help and --version; a usage error
// with a one-line description otherwise.
RenderOutcome parseRenderOptions(int argc, const char* const* argv, RenderOptions* options);

// The usage text printed by --help.
const char* renderUsage();
