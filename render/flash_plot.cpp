// The plot's layout: a strip of one column per slice of show time, each column showing the most
// of each share over the frames in it; percentages up the side, seconds along the foot.
#include "render/flash_plot.h"

#include <algorithm>
#include <string>

#include "render/bitmap_font.h"

namespace {

// Turns a finished FlashCheck into pixels with one pass over its frames and one over the plot's
// columns. The first pass reduces frames to peaks per column and finds the largest share, which
// sets the scale of the vertical axis; columnFor and rowFor then map time and share to pixels.
// Painting overwrites without blending, so order decides what shows: ground, grid, dashed limits,
// axes, ticks, then the data lines. Shapes go through putPixel, which clips to the picture, while
// labels are drawn by drawText into the same buffer.
const int leftMargin = 40, rightMargin = 16, topMargin = 14, bottomMargin = 30;
const int labelScale = 2;
const int tickLength = 4;
const int minTopPercent = 50; // the vertical axis shows at least 0..50 %
const int topStepPercent = 10;
const int flashLimitPercent = 25, stillPatternLimitPercent = 40;
const int64_t secondUs = 1000000;
const int secondsPerTick[] = {1, 2, 5, 10, 20, 30, 60, 120, 300, 600, 1200, 3600};
const int maxTicks = 12;
const int dashLength = 6;

const uint8_t groundColour[3] = {18, 18, 24};
const uint8_t axisColour[3] = {140, 140, 150};
const uint8_t gridColour[3] = {40, 40, 50};
const uint8_t limitColour[3] = {230, 140, 40};
const uint8_t generalColour[3] = {240, 240, 200};
const uint8_t redColour[3] = {235, 40, 40};
const uint8_t stillLimitColour[3] = {150, 110, 60};
const uint8_t patternColour[3] = {60, 200, 220};
const int lineWidth = 2;

struct Canvas {
    std::vector<uint8_t>* rgb;
};

void putPixel(const Canvas& canvas, int x, int y, const uint8_t colour[3]) {
    if (x < 0 || y < 0 || x >= flashPlotWidth || y >= flashPlotHeight) {
        return;
    }
    // Pixels are packed three bytes each with no row padding; the cast makes the offset a size_t
    // product.
    uint8_t* at = canvas.rgb->data() + (static_cast<size_t>(y) * flashPlotWidth + x) * 3;
    at[0] = colour[0];
    at[1] = colour[1];
    at[2] = colour[2];
}

void fillRect(const Canvas& canvas, int left, int top, int width, int height,
              const uint8_t colour[3]) {
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            putPixel(canvas, x, y, colour);
        }
    }
}

// Vertical run between rows a and b inclusive, in either order.
void verticalRun(const Canvas& canvas, int x, int a, int b, const uint8_t colour[3]) {
    // The bounds are sorted here, so callers can pass the new and the previous row without knowing
    // which is higher.
    for (int y = a < b ? a : b; y <= (a < b ? b : a); ++y) {
        putPixel(canvas, x, y, colour);
    }
}

int textWidth(const std::string& text) {
    // Each glyph advances by its width plus one blank column, scaled; the blank after the last
    // glyph is taken off so that centring and right alignment use the visible width.
    return static_cast<int>(text.size()) * (glyphWidth + 1) * labelScale - labelScale;
}

// Joins a line's value in this column to the one before, lineWidth rows thick (upwards).
void drawLinePoint(const Canvas& canvas, int x, int row, int lastRow, const uint8_t colour[3]) {
    verticalRun(canvas, x, row - (lineWidth - 1), row, colour);
    // A negative lastRow means no earlier point, and the run shrinks to the row itself. Otherwise
    // the whole step is drawn in this column, so a jump shows as a vertical edge.
    verticalRun(canvas, x, row, lastRow < 0 ? row : lastRow, colour);
}

void dashedRow(const Canvas& canvas, int left, int width, int y, const uint8_t colour[3]) {
    for (int x = left; x < left + width; ++x) {
        // Counted from left, offsets 0 to 5 are painted, 6 to 11 left alone, and so on; whatever
        // was drawn before shows through the gaps.
        if ((x - left) / dashLength % 2 == 0) {
            putPixel(canvas, x, y, colour);
        }
    }
}

} // namespace

void drawFlashPlot(const FlashCheck& check, std::vector<uint8_t>* rgb) {
    rgb->assign(static_cast<size_t>(flashPlotWidth) * flashPlotHeight * 3, 0);
    const Canvas canvas{rgb};
    fillRect(canvas, 0, 0, flashPlotWidth, flashPlotHeight, groundColour);
    const int plotLeft = leftMargin, plotTop = topMargin;
    const int plotWidth = flashPlotWidth - leftMargin - rightMargin;
    const int plotHeight = flashPlotHeight - topMargin - bottomMargin;
    const int plotBottom = plotTop + plotHeight - 1;
    const std::vector<FlashFrame>& frames = check.frames;
    const int64_t startUs = frames.empty() ? 0 : frames.front().timeUs;
    const int64_t spanUs = frames.empty() ? 0 : frames.back().timeUs - startUs;
    // A single frame, or frames that share one time, would give a span of 0 and a division by zero
    // in columnFor; with 1 they all land in column 0.
    const int64_t span = spanUs > 0 ? spanUs : 1;
    // Maps the first frame to column 0 and the last to plotWidth - 1, which is 943 here. The
    // result indexes the column vectors unchecked, so frame times must lie between those of the
    // first and last frames.
    auto columnFor = [&](int64_t us) {
        return static_cast<int>((us - startUs) * (plotWidth - 1) / span);
    };
    // The most of each share among the frames in each column; -1 where none falls.
    std::vector<float> general(plotWidth, -1.0f), red(plotWidth, -1.0f), pattern(plotWidth, -1.0f);
    float most = 0.0f;
    for (const FlashFrame& frame : frames) {
        const int column = columnFor(frame.timeUs);
        const float g =
            std::max(windowShare(check, frame.general), frameShare(check, frame.general.pixels));
        const float r =
            std::max(windowShare(check, frame.red), frameShare(check, frame.red.pixels));
        // Stripes are measured against the frame alone, unlike the two flash kinds above, which
        // take the larger of window and frame share.
        const float p = frameShare(check, frame.pattern.pixels);
        general[column] = std::max(general[column], g);
        red[column] = std::max(red[column], r);
        pattern[column] = std::max(pattern[column], p);
        most = std::max(most, std::max(g, std::max(r, p)));
    }
    // Adding a step before rounding up leaves headroom above the highest peak: a most of 0.625
    // gives 62 + 10 = 72, which rounds up to an axis of 80 %. The cap at 100 can take that
    // headroom away, and the floor of 50 keeps both limit lines inside the plot.
    const int mostPercent = static_cast<int>(most * 100.0f) + topStepPercent;
    const int topPercent =
        std::min(100, std::max(minTopPercent, (mostPercent + topStepPercent - 1) / topStepPercent *
                                                  topStepPercent));
    // Share 0 falls on plotBottom and topPercent on plotTop. With a 50 % axis, 0.25 is 107.5 rows
    // up, cut to 107, so row 229 - 107 = 122.
    auto rowFor = [&](float share) {
        return plotBottom - static_cast<int>(share * 100.0f * static_cast<float>(plotHeight - 1) /
                                             static_cast<float>(topPercent));
    };
    for (int percent = 0; percent <= topPercent; percent += topStepPercent) {
        const int y = rowFor(static_cast<float>(percent) / 100.0f);
        fillRect(canvas, plotLeft, y, plotWidth, 1, gridColour);
        const std::string label = std::to_string(percent);
        drawText(rgb->data(), flashPlotWidth, flashPlotHeight,
                 plotLeft - tickLength - 2 - textWidth(label), y - glyphHeight * labelScale / 2,
                 labelScale, label.c_str(), axisColour);
    }
    dashedRow(canvas, plotLeft, plotWidth,
              rowFor(static_cast<float>(stillPatternLimitPercent) / 100.0f), stillLimitColour);
    dashedRow(canvas, plotLeft, plotWidth, rowFor(static_cast<float>(flashLimitPercent) / 100.0f),
              limitColour);
    // Both axes lie one pixel outside the plot area, so the data lines do not paint over them.
    fillRect(canvas, plotLeft - 1, plotTop, 1, plotHeight, axisColour);
    fillRect(canvas, plotLeft - 1, plotBottom + 1, plotWidth + 1, 1, axisColour);
    // Without frames the picture still has its ground, grid, limits and axes, but there are no
    // times to label.
    if (frames.empty()) {
        return;
    }
    // Starts from the coarsest step, which stays in use when the show is too long for any step to
    // satisfy the test below.
    int tick = secondsPerTick[sizeof secondsPerTick / sizeof secondsPerTick[0] - 1];
    for (int each : secondsPerTick) {
        // The first step that fits wins, so the table must stay in ascending order. For a span of
        // 90 s the quotients are 90, 45, 18 and 9, which picks 10 s.
        if (spanUs / (each * secondUs) <= maxTicks) {
            tick = each;
            break;
        }
    }
    const int64_t tickUs = tick * secondUs;
    // Rounds the start up to a multiple of the tick so that labels are whole seconds: a start at
    // 2.5 s with 5 s ticks puts the first mark at 5 s.
    for (int64_t us = (startUs + tickUs - 1) / tickUs * tickUs; us <= startUs + spanUs;
         us += tickUs) {
        const int x = plotLeft + columnFor(us);
        fillRect(canvas, x, plotBottom + 2, 1, tickLength, axisColour);
        const std::string label = std::to_string(us / secondUs) + "s";
        drawText(rgb->data(), flashPlotWidth, flashPlotHeight, x - textWidth(label) / 2,
                 plotBottom + 2 + tickLength + 3, labelScale, label.c_str(), axisColour);
    }
    // Patterns first, then red, so that where lines agree the general line shows.
    int lastPattern = -1, lastRed = -1, lastGeneral = -1;
    for (int column = 0; column < plotWidth; ++column) {
        // The three shares of a column are set together, so testing one is enough. Skipping leaves
        // the last rows as they were, and the next filled column joins to them across the gap.
        if (general[column] < 0) {
            continue;
        }
        const int x = plotLeft + column;
        const int patternRow = rowFor(pattern[column]), redRow = rowFor(red[column]);
        const int generalRow = rowFor(general[column]);
        drawLinePoint(canvas, x, patternRow, lastPattern, patternColour);
        drawLinePoint(canvas, x, redRow, lastRed, redColour);
        drawLinePoint(canvas, x, generalRow, lastGeneral, generalColour);
        lastPattern = patternRow;
        lastRed = redRow;
        lastGeneral = generalRow;
    }
}
