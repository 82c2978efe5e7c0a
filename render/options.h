// The renderer's command line: which frames to draw, at what size, and where they go.
#pragma once

#include <cstdint>
#include <string>

enum RenderForm { stillForm, rangeForm, sheetForm };
enum RangeOutput { pngDirOutput, y4mOutput, videoOutput };

struct RenderOptions {
    bool help;
    bool version;
    RenderForm form;
    RangeOutput rangeOutput; // rangeForm only
    std::string outputPath;  // --png, --png-dir, --y4m, --video or --contact-sheet
    std::string dataDir;     // empty: ./data, else the installed data
    int32_t atMs;            // stillForm
    int32_t fromMs, toMs;    // rangeForm, both inclusive
    int fps;                 // rangeForm
    int32_t everyMs;         // sheetForm
    int columns;             // sheetForm
    int width, height;       // frame size; for the sheet, the size of one thumbnail
};

// Parses argv (argv[0] is the program). Returns 1 on success (also for --help and --version);
// 0 with a one-line description of the usage error in *error otherwise.
int parseRenderOptions(int argc, const char* const* argv, RenderOptions* options,
                       std::string* error);

// The usage text printed by --help.
const char* renderUsage();
