// The flash check's pixels, seconds and stripes (the rules are set out in flash_check.h). A
// pixel whose colour is the same as in the frame before is skipped: the same value again leaves
// its state as it was, and most of most frames stands still. The state of a flashing kind is
// touched only where pixels make transitions and where a second leaves the oldest of them
// behind, so a second's area costs what changes in it, not the frame.
#include "render/flash_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/y4m_read.h"

namespace {

const float lumStep = 0.1f;        // the least luminance change that is a transition
const float darkLimit = 0.8f;      // the darker end of a luminance transition is below this
const float redScale = 320.0f;     // V = (R - G - B) x redScale
const float redStep = 20.0f;       // a red transition changes V by more than this
const float saturatedShare = 0.8f; // saturated red: R / (R + G + B) at least this
// The 10 degree field of view: 341 x 256 pixels of a 1024 x 768 frame.
const int fovWidth = 341, fovHeight = 256, fovFrameWidth = 1024, fovFrameHeight = 768;
const int64_t secondUs = 1000000;
// A kind flashes, or a moving pattern fails, where it covers more than a quarter of the frame
// or window; a still pattern where it covers more than two fifths of the frame.
const int areaQuarters = 4;
const int stillPatternFifths = 5, stillPatternFifthsAllowed = 2;
// A pattern moves where more than a tenth of its pixels changed from the frame before.
const int movingTenths = 10;
// Every patternLineStep-th row and column is scanned for stripes, each standing for its band.
const int patternLineStep = 8;
// A pattern has more than this many light-dark pairs of stripes of a like width: a pair is
// within these bounds of the pair before (pairNarrowest / pairSpan .. pairWidest / pairSpan).
const int patternMaxPairs = 5;
const int pairNarrowest = 2, pairWidest = 3, pairSpan = 2; // 2/3 .. 3/2, as x * 3 vs y * 2

// The frames of a pixel's transitions are kept mod 2^16: an age (now - frame, mod 2^16) at most
// the frames of a second places a transition in the second; every sweepFrames frames, ages of
// sweepFrames or more are set to longAgo, so none wraps round to look recent. A second must
// hold fewer than sweepFrames frames (y4m_read refuses faster rates).
const int64_t sweepFrames = 16384;
const uint16_t longAgo = 32768;
const size_t ringSize = flashFailingTransitions;

enum { flashNoTrend, flashRising, flashFalling };

// sRGB 8-bit values made linear, as the relative luminance formula does.
const float* linearTable() {
    static const struct Table {
        float values[256];
        Table() {
            for (int i = 0; i < 256; ++i) {
                const double c = i / 255.0;
                values[i] = static_cast<float>(c <= 0.03928 ? c / 12.92
                                                            : std::pow((c + 0.055) / 1.055, 2.4));
            }
        }
    } table;
    return table.values;
}

// A pixel's luminance now; true when that makes a transition.
inline bool stepLuminance(FlashPixel* pixel, float value) {
    if (value < pixel->lumLow) {
        pixel->lumLow = value;
    }
    if (value > pixel->lumHigh) {
        pixel->lumHigh = value;
    }
    if (pixel->lumTrend != flashRising && value - pixel->lumLow >= lumStep &&
        pixel->lumLow < darkLimit) {
        pixel->lumTrend = flashRising;
    } else if (pixel->lumTrend != flashFalling && pixel->lumHigh - value >= lumStep &&
               value < darkLimit) {
        pixel->lumTrend = flashFalling;
    } else {
        return false;
    }
    pixel->lumLow = pixel->lumHigh = value;
    return true;
}

// A pixel's red value now and whether it is saturated red; true when that makes a transition.
inline bool stepRed(FlashPixel* pixel, float value, bool saturated) {
    if (value < pixel->redLow) {
        pixel->redLow = value;
        pixel->redLowSaturated = saturated;
    } else if (value == pixel->redLow) {
        pixel->redLowSaturated |= saturated;
    }
    if (value > pixel->redHigh) {
        pixel->redHigh = value;
        pixel->redHighSaturated = saturated;
    } else if (value == pixel->redHigh) {
        pixel->redHighSaturated |= saturated;
    }
    if (pixel->redTrend != flashRising && value - pixel->redLow > redStep &&
        (pixel->redLowSaturated || saturated)) {
        pixel->redTrend = flashRising;
    } else if (pixel->redTrend != flashFalling && pixel->redHigh - value > redStep &&
               (pixel->redHighSaturated || saturated)) {
        pixel->redTrend = flashFalling;
    } else {
        return false;
    }
    pixel->redLow = pixel->redHigh = value;
    pixel->redLowSaturated = pixel->redHighSaturated = saturated;
    return true;
}

inline uint16_t ageAt(int64_t frame, uint16_t stamp) {
    return static_cast<uint16_t>(static_cast<uint16_t>(frame) - stamp);
}

// Files pixel at under the frame of its oldest kept transition.
inline void fileFlashing(FlashKind* kind, int64_t oldest, uint32_t at) {
    kind->flashingBy[static_cast<size_t>(oldest - kind->firstFiled)].push_back(at);
}

// A transition of one kind at pixel at in frame: it may make the pixel flash in the second.
inline void noteTransition(FlashKind* kind, size_t at, int64_t frame, int64_t span) {
    uint16_t* recent = &kind->recent[at * ringSize];
    const bool was = ageAt(frame, recent[0]) <= span;
    std::memmove(recent, recent + 1, (ringSize - 1) * sizeof recent[0]);
    recent[ringSize - 1] = static_cast<uint16_t>(frame);
    const uint16_t age = ageAt(frame, recent[0]);
    if (!was && age <= span) {
        fileFlashing(kind, frame - age, static_cast<uint32_t>(at));
        ++kind->flashing;
        kind->changed = true;
    }
}

// The second now starts at frame start: the pixels filed under the frames it left behind
// flash still when their oldest kept transition is within it (filed again there), else not.
void advanceKind(FlashKind* kind, int64_t frame, int64_t start) {
    kind->changed = false;
    kind->flashingBy.emplace_back(); // for frame
    const int64_t span = frame - start;
    while (kind->firstFiled < start) {
        std::vector<uint32_t> left = std::move(kind->flashingBy.front());
        kind->flashingBy.pop_front();
        ++kind->firstFiled;
        for (const uint32_t at : left) {
            const uint16_t age = ageAt(frame, kind->recent[static_cast<size_t>(at) * ringSize]);
            if (age <= span) {
                fileFlashing(kind, frame - age, at);
            } else {
                --kind->flashing;
                kind->changed = true;
            }
        }
    }
}

void sweepKind(FlashKind* kind, int64_t frame) {
    for (uint16_t& stamp : kind->recent) {
        if (ageAt(frame, stamp) >= sweepFrames) {
            stamp = static_cast<uint16_t>(static_cast<uint16_t>(frame) - longAgo);
        }
    }
}

// Works a pixel's new colour (R, G, B at rgb) through its state; frame 0 starts it.
inline void stepPixel(FlashCheck* check, size_t at, const uint8_t* rgb, int64_t frame,
                      int64_t span) {
    const float* linear = linearTable();
    const float r = linear[rgb[0]], g = linear[rgb[1]], b = linear[rgb[2]];
    const float luminance = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float redness = r - g - b;
    const float red = redness > 0 ? redness * redScale : 0.0f;
    const float sum = r + g + b;
    const bool saturated = sum > 0 && r >= saturatedShare * sum;
    FlashPixel* pixel = &check->pixels[at];
    check->luminance[at] = luminance;
    check->changedAt[at] = static_cast<uint32_t>(frame);
    if (frame == 0) {
        *pixel = FlashPixel{luminance,    luminance,    red,       red,
                            flashNoTrend, flashNoTrend, saturated, saturated};
        return;
    }
    if (stepLuminance(pixel, luminance)) {
        noteTransition(&check->general, at, frame, span);
    }
    if (stepRed(pixel, red, saturated)) {
        noteTransition(&check->red, at, frame, span);
    }
}

void allocate(FlashCheck* check) {
    const size_t pixels = static_cast<size_t>(check->width) * check->height;
    check->pixels.assign(pixels, FlashPixel{});
    check->previous.assign(pixels, 0);
    check->luminance.assign(pixels, 0.0f);
    check->changedAt.assign(pixels, 0);
    check->pattern.assign(pixels, 0);
    for (FlashKind* kind : {&check->general, &check->red}) {
        kind->recent.assign(pixels * ringSize, static_cast<uint16_t>(0 - longAgo));
    }
    check->allocated = true;
}

// Starts a frame: its record, the second ending at it, the kinds moved on to that second.
// Gives the frame's number.
int64_t startFrame(FlashCheck* check, int64_t timeUs) {
    if (!check->allocated) {
        allocate(check);
    }
    const int64_t frame = static_cast<int64_t>(check->frames.size());
    FlashFrame record = {};
    record.timeUs = timeUs;
    check->frames.push_back(record);
    while (check->frames[static_cast<size_t>(check->windowStart)].timeUs <= timeUs - secondUs) {
        ++check->windowStart;
    }
    // The frame numbers kept tell apart fewer than sweepFrames frames: a second holding more (a
    // rate y4m_read refuses) is cut to its last sweepFrames - 1, so that the state stays sound.
    check->windowStart = std::max(check->windowStart, frame - (sweepFrames - 1));
    check->frames.back().firstFrame = check->windowStart;
    if (frame > 0 && frame % sweepFrames == 0) {
        sweepKind(&check->general, frame);
        sweepKind(&check->red, frame);
    }
    advanceKind(&check->general, frame, check->windowStart);
    advanceKind(&check->red, frame, check->windowStart);
    return frame;
}

// The flashing pixels of a kind: how many, their bounds and the field-of-view window holding
// the most, through a summed-area table over their bounds alone.
FlashArea measureKind(FlashCheck* check, const FlashKind& kind) {
    FlashArea area = {};
    area.pixels = kind.flashing;
    if (kind.flashing == 0) {
        return area;
    }
    const int width = check->width;
    int minX = check->width, minY = check->height, maxX = -1, maxY = -1;
    for (const std::vector<uint32_t>& filed : kind.flashingBy) {
        for (const uint32_t at : filed) {
            const int x = static_cast<int>(at % width), y = static_cast<int>(at / width);
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    area.region = FlashRegion{minX, minY, maxX - minX + 1, maxY - minY + 1};
    const int stride = area.region.width + 1;
    std::vector<uint32_t>& table = check->table;
    table.assign(static_cast<size_t>(stride) * (area.region.height + 1), 0);
    for (const std::vector<uint32_t>& filed : kind.flashingBy) {
        for (const uint32_t at : filed) {
            const int x = static_cast<int>(at % width) - minX + 1;
            const int y = static_cast<int>(at / width) - minY + 1;
            table[static_cast<size_t>(y) * stride + x] = 1;
        }
    }
    for (int y = 1; y <= area.region.height; ++y) {
        uint32_t rowSum = 0;
        for (int x = 1; x < stride; ++x) {
            rowSum += table[static_cast<size_t>(y) * stride + x];
            table[static_cast<size_t>(y) * stride + x] =
                table[static_cast<size_t>(y - 1) * stride + x] + rowSum;
        }
    }
    auto sumTo = [&](int x, int y) { // pixels of the bounds above and left of (x, y)
        x = std::min(std::max(x - minX, 0), area.region.width);
        y = std::min(std::max(y - minY, 0), area.region.height);
        return table[static_cast<size_t>(y) * stride + x];
    };
    const int windowWidth = check->windowWidth, windowHeight = check->windowHeight;
    const int lastLeft = std::min(check->width - windowWidth, maxX);
    const int lastTop = std::min(check->height - windowHeight, maxY);
    area.inWindow = -1;
    for (int top = std::max(0, minY - windowHeight + 1); top <= lastTop; ++top) {
        for (int left = std::max(0, minX - windowWidth + 1); left <= lastLeft; ++left) {
            const int64_t inside =
                static_cast<int64_t>(sumTo(left + windowWidth, top + windowHeight)) -
                sumTo(left, top + windowHeight) - sumTo(left + windowWidth, top) + sumTo(left, top);
            if (inside > area.inWindow) {
                area.inWindow = inside;
                area.windowX = left;
                area.windowY = top;
            }
        }
    }
    return area;
}

FlashArea judgeKind(FlashCheck* check, FlashKind* kind) {
    if (kind->changed || kind->flashingBy.size() == 1) {
        kind->last = measureKind(check, *kind);
    }
    FlashArea area = kind->last;
    const int64_t framePixels = static_cast<int64_t>(check->width) * check->height;
    const int64_t windowPixels = static_cast<int64_t>(check->windowWidth) * check->windowHeight;
    area.fails =
        area.pixels * areaQuarters > framePixels || area.inWindow * areaQuarters > windowPixels;
    return area;
}

// One row or column being scanned for stripes: its state as a pixel's is over time, the last
// two edges and the run of regular edges they belong to.
struct StripeLine {
    float low, high;
    uint8_t trend;
    int lastEdge, edgeBefore; // positions along the line, -1 for none
    int runStart, runEdges, lastPair;
};

void startLine(StripeLine* line, float value) {
    *line = StripeLine{value, value, flashNoTrend, -1, -1, -1, 0, 0};
}

// Marks a finished run where it has more than patternMaxPairs pairs.
template <typename Mark> void endRun(const StripeLine& line, Mark mark) {
    if ((line.runEdges + 1) / 2 > patternMaxPairs) {
        mark(line.runStart, line.lastEdge);
    }
}

template <typename Mark> inline void stepLine(StripeLine* line, int at, float value, Mark mark) {
    if (value < line->low) {
        line->low = value;
    }
    if (value > line->high) {
        line->high = value;
    }
    if (line->trend != flashRising && value - line->low >= lumStep && line->low < darkLimit) {
        line->trend = flashRising;
    } else if (line->trend != flashFalling && line->high - value >= lumStep && value < darkLimit) {
        line->trend = flashFalling;
    } else {
        return;
    }
    line->low = line->high = value;
    if (line->edgeBefore >= 0) {
        const int pair = at - line->edgeBefore; // a light and a dark stripe
        if (line->lastPair > 0 && (pair * pairSpan > line->lastPair * pairWidest ||
                                   pair * pairWidest < line->lastPair * pairNarrowest)) {
            endRun(*line, mark);
            line->runStart = line->lastEdge;
            line->runEdges = 2;
            line->lastPair = 0;
        } else {
            ++line->runEdges;
            line->lastPair = pair;
        }
    } else if (line->lastEdge >= 0) {
        line->runEdges = 2;
    } else {
        line->runStart = at;
        line->runEdges = 1;
    }
    line->edgeBefore = line->lastEdge;
    line->lastEdge = at;
}

// Marks the frame's stripes in check->pattern; false when there are none.
bool markPatterns(FlashCheck* check) {
    const int width = check->width, height = check->height;
    const float* lum = check->luminance.data();
    uint8_t* marks = check->pattern.data();
    bool any = false;
    auto markRows = [&](int band, int from, int to) {
        any = true;
        for (int y = band; y < std::min(band + patternLineStep, height); ++y) {
            std::memset(marks + static_cast<size_t>(y) * width + from, 1,
                        static_cast<size_t>(to - from + 1));
        }
    };
    for (int band = 0; band < height; band += patternLineStep) {
        const int y = std::min(band + patternLineStep / 2, height - 1);
        const float* row = lum + static_cast<size_t>(y) * width;
        StripeLine line;
        startLine(&line, row[0]);
        auto mark = [&](int from, int to) { markRows(band, from, to); };
        for (int x = 1; x < width; ++x) {
            stepLine(&line, x, row[x], mark);
        }
        endRun(line, mark);
    }
    // The columns, all at once row by row, so that the luminance is read in order.
    const int columns = (width + patternLineStep - 1) / patternLineStep;
    std::vector<StripeLine> lines(static_cast<size_t>(columns));
    auto columnOf = [&](int c) {
        return std::min(c * patternLineStep + patternLineStep / 2, width - 1);
    };
    std::vector<std::pair<int, std::pair<int, int>>> runs; // band, from, to
    for (int c = 0; c < columns; ++c) {
        startLine(&lines[c], lum[columnOf(c)]);
    }
    for (int y = 1; y < height; ++y) {
        const float* row = lum + static_cast<size_t>(y) * width;
        for (int c = 0; c < columns; ++c) {
            stepLine(&lines[c], y, row[columnOf(c)], [&](int from, int to) {
                runs.push_back({c, {from, to}});
            });
        }
    }
    for (int c = 0; c < columns; ++c) {
        endRun(lines[c], [&](int from, int to) { runs.push_back({c, {from, to}}); });
    }
    for (const auto& run : runs) {
        any = true;
        const int band = run.first * patternLineStep;
        const int bandEnd = std::min(band + patternLineStep, width);
        for (int y = run.second.first; y <= run.second.second; ++y) {
            std::memset(marks + static_cast<size_t>(y) * width + band, 1,
                        static_cast<size_t>(bandEnd - band));
        }
    }
    return any;
}

PatternArea judgePattern(FlashCheck* check, int64_t frame, bool anyChanged) {
    const int64_t framePixels = static_cast<int64_t>(check->width) * check->height;
    PatternArea area = check->lastPattern;
    if (frame == 0 || anyChanged) {
        area = PatternArea{};
        std::fill(check->pattern.begin(), check->pattern.end(), 0);
        if (markPatterns(check)) {
            int minX = check->width, minY = check->height, maxX = -1, maxY = -1;
            int64_t changed = 0;
            for (int y = 0; y < check->height; ++y) {
                const size_t row = static_cast<size_t>(y) * check->width;
                for (int x = 0; x < check->width; ++x) {
                    if (check->pattern[row + x] == 0) {
                        continue;
                    }
                    ++area.pixels;
                    changed += check->changedAt[row + x] == static_cast<uint32_t>(frame) ? 1 : 0;
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
            area.region = FlashRegion{minX, minY, maxX - minX + 1, maxY - minY + 1};
            area.moving = frame > 0 && changed * movingTenths > area.pixels;
        }
        check->lastPattern = area;
    } else {
        area.moving = false; // nothing changed from the frame before
    }
    area.fails = area.moving
                     ? area.pixels * areaQuarters > framePixels
                     : area.pixels * stillPatternFifths > framePixels * stillPatternFifthsAllowed;
    return area;
}

void finishFrame(FlashCheck* check, int64_t frame, bool anyChanged) {
    FlashFrame* record = &check->frames.back();
    record->general = judgeKind(check, &check->general);
    record->red = judgeKind(check, &check->red);
    record->pattern = judgePattern(check, frame, anyChanged);
}

std::string secondsText(int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld s", static_cast<long long>(us / secondUs),
                  static_cast<long long>(us % secondUs / 1000));
    return text;
}

std::string regionText(const FlashRegion& region) {
    return "(x " + std::to_string(region.x) + ", y " + std::to_string(region.y) + ", " +
           std::to_string(region.width) + " x " + std::to_string(region.height) + ")";
}

std::string percentText(float share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", 100.0 * share);
    return text;
}

// How near a frame's second is to a kind's limit: the larger share over the limit's.
float flashSeverity(const FlashCheck& check, const FlashFrame& frame) {
    const float quarter = 1.0f / areaQuarters;
    float most = 0.0f;
    for (const FlashArea* area : {&frame.general, &frame.red}) {
        most = std::max(most, std::max(windowShare(check, *area), frameShare(check, area->pixels)) /
                                  quarter);
    }
    return most;
}

float patternSeverity(const FlashCheck& check, const PatternArea& pattern) {
    const float limit = pattern.moving
                            ? 1.0f / areaQuarters
                            : static_cast<float>(stillPatternFifthsAllowed) / stillPatternFifths;
    return frameShare(check, pattern.pixels) / limit;
}

std::string kindText(const FlashCheck& check, const char* kind, const FlashArea& area) {
    std::string text = std::string(kind) + " " + percentText(windowShare(check, area)) +
                       " of the window at (x " + std::to_string(area.windowX) + ", y " +
                       std::to_string(area.windowY) + "), " +
                       percentText(frameShare(check, area.pixels)) + " of the frame (" +
                       std::to_string(area.pixels) + " pixels)";
    if (area.pixels > 0) {
        text += ", in " + regionText(area.region);
    }
    return text;
}

std::string flashFailure(const FlashCheck& check, const FlashSummary& summary) {
    const FlashFrame& worst = check.frames[static_cast<size_t>(summary.worstFlash)];
    std::string kinds;
    for (const auto& kind :
         {std::make_pair("general", &worst.general), std::make_pair("red", &worst.red)}) {
        if (!kind.second->fails) {
            continue;
        }
        kinds += (kinds.empty() ? "" : " and ") + std::string(kind.first) + " " +
                 percentText(std::max(windowShare(check, *kind.second),
                                      frameShare(check, kind.second->pixels)));
    }
    return kinds + " of the window or frame flashes more than 3 times in the second from " +
           secondsText(check.frames[static_cast<size_t>(worst.firstFrame)].timeUs) + ", over 25 %";
}

std::string patternFailure(const FlashCheck& check, const FlashSummary& summary) {
    const FlashFrame& worst = check.frames[static_cast<size_t>(summary.worstPattern)];
    return std::string(worst.pattern.moving ? "moving" : "still") + " stripes over " +
           percentText(frameShare(check, worst.pattern.pixels)) + " of the frame at " +
           secondsText(worst.timeUs) + ", over " + (worst.pattern.moving ? "25 %" : "40 %");
}

} // namespace

void startFlashCheck(FlashCheck* check, int width, int height) {
    *check = FlashCheck{};
    check->width = width;
    check->height = height;
    const int scaledWidth = (width * fovWidth + fovFrameWidth / 2) / fovFrameWidth;
    const int scaledHeight = (height * fovHeight + fovFrameHeight / 2) / fovFrameHeight;
    check->windowWidth = scaledWidth < 1 ? 1 : scaledWidth;
    check->windowHeight = scaledHeight < 1 ? 1 : scaledHeight;
}

void checkFlashFrame(FlashCheck* check, const uint8_t* topLeft, ptrdiff_t pixelBytes,
                     ptrdiff_t rowBytes, int64_t timeUs) {
    const int64_t frame = startFrame(check, timeUs);
    const int64_t span = frame - check->windowStart;
    bool anyChanged = false;
    for (int y = 0; y < check->height; ++y) {
        const uint8_t* source = topLeft + y * rowBytes;
        const size_t rowStart = static_cast<size_t>(y) * check->width;
        for (int x = 0; x < check->width; ++x, source += pixelBytes) {
            const size_t at = rowStart + x;
            const uint32_t colour = static_cast<uint32_t>(source[0]) << 16 |
                                    static_cast<uint32_t>(source[1]) << 8 | source[2];
            if (frame > 0 && colour == check->previous[at]) {
                continue;
            }
            anyChanged = true;
            check->previous[at] = colour;
            stepPixel(check, at, source, frame, span);
        }
    }
    finishFrame(check, frame, anyChanged);
}

void checkFlashYuv444Frame(FlashCheck* check, const uint8_t* planes, int64_t timeUs) {
    const int64_t frame = startFrame(check, timeUs);
    const int64_t span = frame - check->windowStart;
    const size_t pixels = static_cast<size_t>(check->width) * check->height;
    if (frame == 0) {
        check->previousPlanes.assign(planes, planes + 3 * pixels);
    }
    const uint8_t* const source[3] = {planes, planes + pixels, planes + 2 * pixels};
    uint8_t* const before[3] = {check->previousPlanes.data(), check->previousPlanes.data() + pixels,
                                check->previousPlanes.data() + 2 * pixels};
    bool anyChanged = false;
    const size_t block = sizeof(uint64_t); // pixels compared at once, plane by plane
    for (size_t start = 0; start < pixels; start += block) {
        const size_t end = start + block < pixels ? start + block : pixels;
        if (frame > 0 && end - start == block &&
            std::memcmp(source[0] + start, before[0] + start, block) == 0 &&
            std::memcmp(source[1] + start, before[1] + start, block) == 0 &&
            std::memcmp(source[2] + start, before[2] + start, block) == 0) {
            continue;
        }
        for (size_t at = start; at < end; ++at) {
            const uint8_t luma = source[0][at], cb = source[1][at], cr = source[2][at];
            if (frame > 0 && luma == before[0][at] && cb == before[1][at] && cr == before[2][at]) {
                continue;
            }
            anyChanged = true;
            before[0][at] = luma;
            before[1][at] = cb;
            before[2][at] = cr;
            uint8_t rgb[3];
            ycbcrToRgb(luma, cb - 128, cr - 128, rgb);
            stepPixel(check, at, rgb, frame, span);
        }
    }
    finishFrame(check, frame, anyChanged);
}

float windowShare(const FlashCheck& check, const FlashArea& area) {
    return static_cast<float>(static_cast<double>(area.inWindow) /
                              (static_cast<double>(check.windowWidth) * check.windowHeight));
}

float frameShare(const FlashCheck& check, int64_t pixels) {
    return static_cast<float>(static_cast<double>(pixels) /
                              (static_cast<double>(check.width) * check.height));
}

FlashSummary summarizeFlashes(const FlashCheck& check) {
    FlashSummary summary = {};
    summary.frames = static_cast<int64_t>(check.frames.size());
    summary.flashesPassed = summary.patternsPassed = true;
    float worstFlash = -1.0f, worstPattern = -1.0f;
    for (size_t i = 0; i < check.frames.size(); ++i) {
        const FlashFrame& frame = check.frames[i];
        const bool flashFails = frame.general.fails || frame.red.fails;
        const float flash = flashSeverity(check, frame);
        const float pattern = patternSeverity(check, frame.pattern);
        // A failing second is worse than any passing one, however near its shares.
        const float flashRank = flash + (flashFails ? 1000.0f : 0.0f);
        const float patternRank = pattern + (frame.pattern.fails ? 1000.0f : 0.0f);
        if (flashRank > worstFlash) {
            worstFlash = flashRank;
            summary.worstFlash = static_cast<int64_t>(i);
        }
        if (patternRank > worstPattern) {
            worstPattern = patternRank;
            summary.worstPattern = static_cast<int64_t>(i);
        }
        summary.flashesPassed = summary.flashesPassed && !flashFails;
        summary.patternsPassed = summary.patternsPassed && !frame.pattern.fails;
        const int64_t startUs = check.frames[static_cast<size_t>(frame.firstFrame)].timeUs;
        const int64_t second = startUs / secondUs * secondUs;
        if (summary.seconds.empty() || summary.seconds.back().startUs != second) {
            summary.seconds.push_back(FlashSecond{second, 0, 0, 0, 0, 0, false});
        }
        FlashSecond* line = &summary.seconds.back();
        line->generalWindow = std::max(line->generalWindow, windowShare(check, frame.general));
        line->generalFrame = std::max(line->generalFrame, frameShare(check, frame.general.pixels));
        line->redWindow = std::max(line->redWindow, windowShare(check, frame.red));
        line->redFrame = std::max(line->redFrame, frameShare(check, frame.red.pixels));
        line->pattern = std::max(line->pattern, frameShare(check, frame.pattern.pixels));
        line->fails = line->fails || flashFails || frame.pattern.fails;
    }
    summary.passed = summary.flashesPassed && summary.patternsPassed;
    return summary;
}

std::string flashReport(const FlashCheck& check, const FlashSummary& summary) {
    std::string text = "flash check: " + std::to_string(summary.frames) + " frames of " +
                       std::to_string(check.width) + "x" + std::to_string(check.height);
    if (summary.frames > 0) {
        text += ", " + secondsText(check.frames.front().timeUs) + " to " +
                secondsText(check.frames.back().timeUs);
    }
    text += "\nflashing: pixels making more than 6 transitions (3 flashes) of a kind in one "
            "second,\n"
            "together more than 25 % of the frame or of a " +
            std::to_string(check.windowWidth) + "x" + std::to_string(check.windowHeight) +
            " window\n"
            "stripes: more than 5 light-dark pairs of stripes over more than 40 % of the frame "
            "(still)\nor 25 % (changing)\n"
            "each second: the most flashing, of the window and of the frame, over the seconds "
            "from\nwithin it, and the most of the frame in a pattern\n"
            "second  general window  frame  red window  frame  pattern\n";
    for (const FlashSecond& line : summary.seconds) {
        char row[128];
        std::snprintf(row, sizeof row,
                      "%6lld  %12.1f %%  %3.1f %%  %8.1f %%  %3.1f %%  %5.1f %%%s\n",
                      static_cast<long long>(line.startUs / secondUs), 100.0 * line.generalWindow,
                      100.0 * line.generalFrame, 100.0 * line.redWindow, 100.0 * line.redFrame,
                      100.0 * line.pattern, line.fails ? "  fails" : "");
        text += row;
    }
    if (summary.frames > 0) {
        const FlashFrame& worst = check.frames[static_cast<size_t>(summary.worstFlash)];
        const FlashFrame& first = check.frames[static_cast<size_t>(worst.firstFrame)];
        text += "worst second: from " + secondsText(first.timeUs) + " to " +
                secondsText(worst.timeUs) + " (frames " + std::to_string(worst.firstFrame) +
                " to " + std::to_string(summary.worstFlash) +
                "): " + kindText(check, "general", worst.general) + "; " +
                kindText(check, "red", worst.red) + "\n";
        const FlashFrame& pattern = check.frames[static_cast<size_t>(summary.worstPattern)];
        text += "worst pattern: frame " + std::to_string(summary.worstPattern) + " at " +
                secondsText(pattern.timeUs) + ": " +
                percentText(frameShare(check, pattern.pattern.pixels)) + " of the frame, " +
                (pattern.pattern.moving ? "changing" : "still");
        if (pattern.pattern.pixels > 0) {
            text += ", in " + regionText(pattern.pattern.region);
        }
        text += "\n";
    }
    text += summary.flashesPassed ? "flashes: pass\n"
                                  : "flashes: fail (" + flashFailure(check, summary) + ")\n";
    text += summary.patternsPassed ? "patterns: pass\n"
                                   : "patterns: fail (" + patternFailure(check, summary) + ")\n";
    text += summary.passed ? "verdict: pass\n"
                           : "verdict: fail (" + flashFailureLine(check, summary) + ")\n";
    return text;
}

std::string flashFailureLine(const FlashCheck& check, const FlashSummary& summary) {
    std::string line;
    if (!summary.flashesPassed) {
        line = flashFailure(check, summary);
    }
    if (!summary.patternsPassed) {
        line += (line.empty() ? "" : "; ") + patternFailure(check, summary);
    }
    return line;
}
