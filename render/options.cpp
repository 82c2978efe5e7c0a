// The renderer's command line: three forms (one still, a range of frames, a contact sheet),
// each option at most once, numbers checked against the ranges the renderer can draw.
#include "render/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "render/flash_check.h"
#include "render/frame_chunk.h"
#include "render/frame_clock.h"
#include "show/timeline.h"

namespace {

// setDefaults puts in the first pair for all forms; chooseForm swaps in the sheet's pair when
// --size wasn't given.
const int defaultWidth = 800, defaultHeight = 600;
const int defaultSheetWidth = 200, defaultSheetHeight = 150;
// Limit for each side alone. At 16384x16384 a frame has 2^28 pixels, so a count of its RGB bytes
// still fits a 32-bit int; the flash check has a lower limit of its own.
const int maxSide = 16384;
const int32_t defaultToMs = showEndMs;
const int defaultFps = 60;
// Frame times are whole milliseconds: at 1000 frames a second frame i shows from + i, one frame to
// each millisecond. A higher rate would give several frames the same time.
const int maxFps = 1000;
const int32_t defaultEveryMs = 2000;
const int defaultColumns = 7;
const int maxColumns = 1000;
// Frame numbers of the longest range at the highest rate fit well within this.
const long long maxFrame = 1LL << 40;

// The defaults and limits are spelled out in this text, not built from the constants above, so a
// change to one of those has to be made here as well.
const char* const usageText =
    "Usage:\n"
    "  lanternfall-render --at MS [--size WxH] --png FILE\n"
    "  lanternfall-render [--from MS] [--to MS] [--fps N] [--size WxH]\n"
    "                     (--png-dir DIR | --y4m FILE | --video FILE | --segment FILE)\n"
    "  lanternfall-render --contact-sheet FILE [--every MS] [--columns N] [--size WxH]\n"
    "  lanternfall-render [--from MS] [--to MS] [--fps N] [--size WxH]\n"
    "                     [--png-dir DIR | --y4m FILE | --video FILE | --segment FILE]\n"
    "                     --flash-check REPORT [--flash-plot FILE]\n"
    "  lanternfall-render --check-y4m STREAM --flash-check REPORT [--flash-plot FILE]\n"
    "\n"
    "Draws frames of the show, which are a function of the show time alone, with no display.\n"
    "\n"
    "  --at MS            show time of the one frame, in milliseconds\n"
    "  --png FILE         that frame as an 8-bit RGB PNG\n"
    "  --from MS          first frame's time (default 0)\n"
    "  --to MS            last time drawn, inclusive (default 98000)\n"
    "  --fps N            frames per second (default 60): frame i shows from + i*1000/N ms,\n"
    "                     rounded down\n"
    "  --png-dir DIR      frame-00000.png, frame-00001.png, ... in DIR\n"
    "  --first-frame N    with --png-dir or --segment: a chunk from frame N of the range\n"
    "                     (default 0); with --png-dir, the frames DIR already holds are kept\n"
    "  --last-frame N     with --png-dir or --segment: a chunk up to frame N (default and at\n"
    "                     most the last)\n"
    "  --y4m FILE         a YUV4MPEG2 stream (4:4:4, full range), '-' for standard output\n"
    "  --video FILE       a video with sound, made by ffmpeg (the format follows the file's\n"
    "                     extension, e.g. .mp4)\n"
    "  --segment FILE     the frames as one video segment without sound (FFV1 in Matroska,\n"
    "                     lossless), for a render farm's join\n"
    "  --contact-sheet FILE  a PNG grid of labelled frames\n"
    "  --every MS         time between the sheet's frames (default 2000)\n"
    "  --columns N        frames per row of the sheet (default 7)\n"
    "  --size WxH         frame size in pixels (default 800x600; for the sheet, the size of\n"
    "                     each thumbnail, default 200x150)\n"
    "  --flash-check REPORT  check the frames for flashes and stripes unsafe to watch; the\n"
    "                     report of each second's flashing area and patterns, the worst\n"
    "                     second and the verdict goes to REPORT ('-' for standard output);\n"
    "                     exit status 3 when they fail; frames of at most 2^25 pixels\n"
    "  --flash-plot FILE  also a PNG plot of the flashing and pattern shares against show time\n"
    "  --check-y4m STREAM check a YUV4MPEG2 stream's frames instead ('-' for standard input;\n"
    "                     at most 2^25 pixels a frame and 16000 frames a second)\n"
    "  --data DIR         the directory holding the pictures and the track (default ./data\n"
    "                     when it exists, else the installed data)\n"
    "  --help             this text\n"
    "  --version          the version\n";

// One flag per option, set as the option is read. It serves to refuse a repeated option, and it
// tells the form checks what was really given, which the values can't show: --fps 60 looks the
// same as the default.
struct Seen {
    bool at, png, from, to, fps, pngDir, y4m, video, segment, sheet, every, columns, size, data;
    bool firstFrame, lastFrame;
};

// Kept apart from Seen because any() decides at the end of parsing whether chooseFlashForm or
// chooseForm applies the rules.
struct FlashSeen {
    bool check, plot, input;
    bool any() const {
        return check || plot || input;
    }
};

// Null means the name isn't a flash option; the parser then tries seenFlag. A result that isn't
// null also sends the value to takeFlashValue.
bool* flashSeenFlag(FlashSeen* seen, const std::string& name) {
    return name == "--flash-check"  ? &seen->check
           : name == "--flash-plot" ? &seen->plot
           : name == "--check-y4m"  ? &seen->input
                                    : nullptr;
}

// Called just for names flashSeenFlag knows, so the last branch of the choice below can only be
// --check-y4m. Refusing an empty name keeps an empty reportPath free to mean that no check was
// asked for.
RenderOutcome takeFlashValue(const std::string& name, const char* value, FlashOptions* flash) {
    if (value[0] == '\0') {
        return usageFailure(name + " wants a name, not an empty one");
    }
    (name == "--flash-check"  ? flash->reportPath
     : name == "--flash-plot" ? flash->plotPath
                              : flash->inputPath) = value;
    return renderOk();
}

// Whole decimal number in [low, high]; returns 1 on success.
int parseWhole(const char* text, long long low, long long high, long long* value) {
    // strtoll would accept leading blanks and a sign; asking for a digit first refuses " 5", "+5"
    // and "-5", and empty text as well.
    if (text[0] < '0' || text[0] > '9') {
        return 0;
    }
    // strtoll sets errno on overflow but doesn't clear it on success, so an old error would
    // otherwise make a good number fail. The check of end refuses trailing text: "60fps" stops at
    // the f. On failure *value is left as it was.
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return 0;
    }
    *value = parsed;
    return 1;
}

// Splits at the first x: "800x600" gives "800" and "600". In "800x600x2" the second part is
// "600x2", which parseWhole refuses, and "x600" fails on its empty first part. Width and height
// are written only when both parts are good.
int parseSize(const char* text, int* width, int* height) {
    const char* cross = std::strchr(text, 'x');
    if (cross == nullptr) {
        return 0;
    }
    std::string widthText(text, cross);
    long long w = 0, h = 0;
    if (!parseWhole(widthText.c_str(), 1, maxSide, &w) || !parseWhole(cross + 1, 1, maxSide, &h)) {
        return 0;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return 1;
}

// Zero is allowed here, as it is the show's first millisecond; takeCount below starts at 1.
RenderOutcome takeMs(const char* name, const char* value, int32_t* ms) {
    long long parsed = 0;
    if (!parseWhole(value, 0, maxShowMs, &parsed)) {
        return usageFailure(std::string(name) + " wants whole milliseconds from 0 to " +
                            std::to_string(maxShowMs) + ", not '" + value + "'");
    }
    *ms = static_cast<int32_t>(parsed);
    return renderOk();
}

// Starting at 1 keeps zero out of the frame rate, which frame times are divided by, and out of the
// column count and the sheet's interval. On a refused value *count isn't touched.
RenderOutcome takeCount(const char* name, const char* value, long long high, int* count) {
    long long parsed = 0;
    if (!parseWhole(value, 1, high, &parsed)) {
        return usageFailure(std::string(name) + " wants a whole number from 1 to " +
                            std::to_string(high) + ", not '" + value + "'");
    }
    *count = static_cast<int>(parsed);
    return renderOk();
}

bool* seenFlag(Seen* seen, const std::string& name) {
    if (name == "--first-frame" || name == "--last-frame") { // a chunk of a --png-dir range
        return name == "--first-frame" ? &seen->firstFrame : &seen->lastFrame;
    }
    // The two arrays run in parallel: "--size" is at index 12 in both. A new option goes into the
    // same place in each, or a name would set another option's flag.
    static const char* const names[] = {
        "--at",    "--png",     "--from",          "--to",    "--fps",     "--png-dir", "--y4m",
        "--video", "--segment", "--contact-sheet", "--every", "--columns", "--size",    "--data"};
    bool* flags[] = {&seen->at,     &seen->png,     &seen->from,  &seen->to,      &seen->fps,
                     &seen->pngDir, &seen->y4m,     &seen->video, &seen->segment, &seen->sheet,
                     &seen->every,  &seen->columns, &seen->size,  &seen->data};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (name == names[i]) {
            return flags[i];
        }
    }
    return nullptr;
}

// Converts and stores one value, checking it by itself. Rules between options wait for chooseForm
// or chooseFlashForm, because options may come in any order and --from can be read before --to.
RenderOutcome takeValue(const std::string& name, const char* value, RenderOptions* options) {
    if (name == "--at") {
        return takeMs("--at", value, &options->atMs);
    }
    if (name == "--from") {
        return takeMs("--from", value, &options->fromMs);
    }
    if (name == "--to") {
        return takeMs("--to", value, &options->toMs);
    }
    if (name == "--every") {
        // takeMs would let 0 through, so the interval is read as a count. After a refused value
        // everyMs becomes 0, but the parser returns the failure at once.
        int every = 0;
        const RenderOutcome taken = takeCount("--every", value, maxShowMs, &every);
        options->everyMs = every;
        return taken;
    }
    if (name == "--fps") {
        return takeCount("--fps", value, maxFps, &options->fps);
    }
    if (name == "--columns") {
        return takeCount("--columns", value, maxColumns, &options->columns);
    }
    // Frame numbers start at 0. Whether the number lies within the range can't be told yet, since
    // --to or --fps may still follow; chooseForm passes it to chooseChunk for that.
    if (name == "--first-frame" || name == "--last-frame") {
        long long frame = 0;
        if (!parseWhole(value, 0, maxFrame, &frame)) {
            return usageFailure(name + " wants a frame number from 0, not '" + value + "'");
        }
        (name == "--first-frame" ? options->firstFrame : options->lastFrame) = frame;
        return renderOk();
    }
    if (name == "--size") {
        if (!parseSize(value, &options->width, &options->height)) {
            return usageFailure(std::string("--size wants WxH, each from 1 to ") +
                                std::to_string(maxSide) + ", not '" + value + "'");
        }
        return renderOk();
    }
    // The options left take a file or directory name, and an empty one, as in "--png=", is
    // refused.
    if (value[0] == '\0') {
        return usageFailure(name + " wants a name, not an empty one");
    }
    if (name == "--data") {
        options->dataDir = value;
    } else {
        // All the output options share this one field, so a second one overwrites the first. That
        // does no harm to the result, because chooseForm refuses more than one by their flags.
        options->outputPath = value;
    }
    return renderOk();
}

// Checks that the options given make exactly one of the three forms.
RenderOutcome chooseForm(const Seen& seen, RenderOptions* options) {
    // Each flag counts as 0 or 1, so the sum is the number of outputs asked for. Past the two
    // checks below exactly one is set, which the rest of the function relies on.
    int outputs = seen.png + seen.pngDir + seen.y4m + seen.video + seen.segment + seen.sheet;
    if (outputs == 0) {
        return usageFailure("say where the frames go: --png, --png-dir, --y4m, --video, "
                            "--segment or --contact-sheet");
    }
    if (outputs > 1) {
        return usageFailure("give only one of --png, --png-dir, --y4m, --video, --segment and "
                            "--contact-sheet");
    }
    bool rangeOptions = seen.from || seen.to || seen.fps || seen.firstFrame || seen.lastFrame;
    bool sheetOptions = seen.every || seen.columns;
    if (seen.png) {
        options->form = stillForm;
        if (!seen.at) {
            return usageFailure("--png needs --at MS");
        }
        if (rangeOptions || sheetOptions) {
            return usageFailure("--png takes only --at, --size and --data");
        }
        return renderOk();
    }
    // Reached without --png, so a frame time has no still to belong to.
    if (seen.at) {
        return usageFailure("--at goes with --png");
    }
    if (seen.sheet) {
        options->form = sheetForm;
        if (rangeOptions) {
            return usageFailure("--contact-sheet takes only --every, --columns, --size and --data");
        }
        // The options already hold 800x600 from setDefaults, so the flag is the one way to tell a
        // default from a size the user asked for.
        if (!seen.size) {
            options->width = defaultSheetWidth;
            options->height = defaultSheetHeight;
        }
        return renderOk();
    }
    options->form = rangeForm;
    // The still and the sheet have returned above, so one of four flags is set, and when the first
    // three aren't, it is --video.
    options->rangeOutput = seen.pngDir    ? pngDirOutput
                           : seen.y4m     ? y4mOutput
                           : seen.segment ? segmentOutput
                                          : videoOutput;
    if (sheetOptions) {
        return usageFailure("--every and --columns go with --contact-sheet");
    }
    // Equal times pass and give a range that holds at least frame 0, which shows exactly fromMs.
    if (options->fromMs > options->toMs) {
        return usageFailure("--from " + std::to_string(options->fromMs) + " is after --to " +
                            std::to_string(options->toMs));
    }
    // Either option alone makes a chunk; the other keeps its default from setDefaults, 0 or
    // maxFrame.
    options->chunked = seen.firstFrame || seen.lastFrame;
    if (!options->chunked) {
        return renderOk();
    }
    if (!seen.pngDir && !seen.segment) {
        return usageFailure("--first-frame and --last-frame go with --png-dir or --segment");
    }
    // The frame count can be worked out here because all options have been read. The chunk's ends
    // are copied back even when chooseChunk fails, but the failure is returned and the parser's
    // caller stops.
    FrameSpan chunk = {};
    const RenderOutcome chosen =
        chooseChunk(options->firstFrame, options->lastFrame,
                    rangeFrameCount(options->fromMs, options->toMs, options->fps), &chunk);
    options->firstFrame = chunk.first;
    options->lastFrame = chunk.last;
    return chosen;
}

// The forms with the flash check: a range drawn (with or without frames written) or a stream
// read, checked.
RenderOutcome chooseFlashForm(const Seen& seen, const FlashSeen& flashSeen,
                              RenderOptions* options) {
    // Called when at least one flash option was given, so without --flash-check it must have been
    // the plot or the stream to check.
    if (!flashSeen.check) {
        return usageFailure("--flash-plot and --check-y4m go with --flash-check REPORT");
    }
    // Lists every flag of Seen, since a checked stream brings its own frames and takes none of the
    // drawing options. A new option in Seen has to be added here too, or --check-y4m would
    // silently accept it.
    const bool drawing = seen.at || seen.png || seen.from || seen.to || seen.fps || seen.pngDir ||
                         seen.y4m || seen.video || seen.segment || seen.sheet || seen.every ||
                         seen.columns || seen.size || seen.data || seen.firstFrame ||
                         seen.lastFrame;
    if (flashSeen.input) {
        if (drawing) {
            return usageFailure("--check-y4m takes only --flash-check and --flash-plot");
        }
        options->form = checkStreamForm;
        return renderOk();
    }
    // A chunk skips the frames already written: its check would see gaps in the sequence.
    if (seen.firstFrame || seen.lastFrame) {
        return usageFailure("--flash-check checks a whole range, not a chunk of it");
    }
    // With these refused, chooseForm below can't choose the still or the sheet, so what is left is
    // a range.
    if (seen.png || seen.at || seen.sheet || seen.every || seen.columns) {
        return usageFailure("--flash-check checks a range of frames: it goes with --from, --to, "
                            "--fps, --size, --data and --png-dir, --y4m, --video or "
                            "--segment");
    }
    if (seen.pngDir || seen.y4m || seen.video || seen.segment) {
        const RenderOutcome chosen = chooseForm(seen, options);
        if (chosen.status != renderDone) {
            return chosen;
        }
    } else {
        // With no output option chooseForm would fail asking for one, so the range is set up here
        // and its order of times checked again with the same message.
        options->form = rangeForm;
        options->rangeOutput = noFrameOutput;
        if (options->fromMs > options->toMs) {
            return usageFailure("--from " + std::to_string(options->fromMs) + " is after --to " +
                                std::to_string(options->toMs));
        }
    }
    // The report and the frames would be mixed in one stream. A y4m file is the one output for
    // which "-" means standard output.
    if (options->flash.reportPath == "-" && options->rangeOutput == y4mOutput &&
        options->outputPath == "-") {
        return usageFailure("--flash-check - and --y4m - cannot both write to standard output");
    }
    // Widened before multiplying so that the product is made in 64 bits. 7680x4320 is 33177600
    // pixels, under the 33554432 of 2^25; 16384x16384, which --size allows, is 268435456 and is
    // refused.
    if (static_cast<int64_t>(options->width) * options->height > maxFlashCheckPixels) {
        return usageFailure("--flash-check checks frames of at most 2^25 pixels (7680x4320 fits), "
                            "not " +
                            std::to_string(options->width) + "x" + std::to_string(options->height));
    }
    return renderOk();
}

// Every option gets a value before parsing, so those not given can be used without further checks.
// The form and rangeOutput here merely hold a place until the form is chosen, and lastFrame starts
// beyond any range to mean its end.
void setDefaults(RenderOptions* options) {
    options->help = options->version = false;
    options->form = stillForm;
    options->rangeOutput = pngDirOutput;
    options->outputPath.clear();
    options->dataDir.clear();
    options->atMs = 0;
    options->fromMs = 0;
    options->toMs = defaultToMs;
    options->fps = defaultFps;
    options->everyMs = defaultEveryMs;
    options->columns = defaultColumns;
    options->width = defaultWidth;
    options->height = defaultHeight;
    options->chunked = false;
    options->firstFrame = 0;
    options->lastFrame = maxFrame;
    options->flash = FlashOptions{};
}

} // namespace

// Reads the arguments left to right and stops at the first failure, so *options may then be partly
// filled and its values shouldn't be used.
RenderOutcome parseRenderOptions(int argc, const char* const* argv, RenderOptions* options) {
    setDefaults(options);
    Seen seen = {};
    FlashSeen flashSeen = {};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Ends the parsing at once: "--help --fps 0" shows the help, while "--fps 0 --help" fails
        // on the rate first. Right after an option that wants a value, "--help" is taken as that
        // value and isn't seen here.
        if (arg == "--help" || arg == "--version") {
            (arg == "--help" ? options->help : options->version) = true;
            return renderOk();
        }
        std::string name = arg;
        const char* value = nullptr;
        // Splits at the first equals sign, so "--png=a=b.png" gives the name "--png" and the value
        // "a=b.png". The value points into argv itself, not into the local arg, which is gone
        // after this turn of the loop.
        size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = argv[i] + equals + 1;
        }
        bool* const flashFlag = flashSeenFlag(&flashSeen, name);
        bool* flag = flashFlag != nullptr ? flashFlag : seenFlag(&seen, name);
        if (flag == nullptr) {
            return usageFailure(arg.compare(0, 1, "-") == 0 || arg.empty()
                                    ? "unknown option '" + arg + "'"
                                    : "unexpected argument '" + arg + "'");
        }
        // The flag is checked and set under the bare name, so "--fps=30 --fps 60" counts as given
        // twice.
        if (*flag) {
            return usageFailure(name + " given twice");
        }
        *flag = true;
        // Without an equals sign the next argument is the value, whatever it begins with, which is
        // how "-" for a standard stream gets through. Advancing i keeps the loop from reading it
        // again as an option.
        if (value == nullptr) {
            if (i + 1 >= argc) {
                return usageFailure(name + " wants a value");
            }
            value = argv[++i];
        }
        const RenderOutcome taken = flashFlag != nullptr
                                        ? takeFlashValue(name, value, &options->flash)
                                        : takeValue(name, value, options);
        if (taken.status != renderDone) {
            return taken;
        }
    }
    // Runs after the last argument, when all flags and values are in place; the outcome of these
    // checks is the outcome of the parsing.
    return flashSeen.any() ? chooseFlashForm(seen, flashSeen, options) : chooseForm(seen, options);
}

// The text is a constant that lasts as long as the program, so the caller doesn't free it.
const char* renderUsage() {
    return usageText;
}
