// The plot's layout: a strip of one column per slice of show time, each column showing the most
// flashes of any window starting in it; whole flash counts up the side, seconds along the foot.
#include "render/flash_plot.h"

#include <algorithm>
#include <string>

#include "render/bitmap_font.h"

namespace {

const int leftMargin = 40, rightMargin = 16, topMargin = 14, bottomMargin = 30;
const int labelScale = 2;
const int tickLength = 4;
const int minTop = maxFlashesPerSecond + 2; // the vertical axis shows at least 0..5 flashes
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
const uint8_t generalShareColour[3] = {45, 55, 80};
const uint8_t redShareColour[3] = {90, 30, 36};
const int lineWidth = 2;

struct Canvas {
    std::vector<uint8_t>* rgb;
};

void putPixel(const Canvas& canvas, int x, int y, const uint8_t colour[3]) {
    if (x < 0 || y < 0 || x >= flashPlotWidth || y >= flashPlotHeight) {
        return;
    }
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
    for (int y = a < b ? a : b; y <= (a < b ? b : a); ++y) {
        putPixel(canvas, x, y, colour);
    }
}

int textWidth(const std::string& text) {
    return static_cast<int>(text.size()) * (glyphWidth + 1) * labelScale - labelScale;
}

} // namespace

void drawFlashPlot(const FlashSummary& summary, std::vector<uint8_t>* rgb) {
    rgb->assign(static_cast<size_t>(flashPlotWidth) * flashPlotHeight * 3, 0);
    const Canvas canvas{rgb};
    fillRect(canvas, 0, 0, flashPlotWidth, flashPlotHeight, groundColour);
    const int plotLeft = leftMargin, plotTop = topMargin;
    const int plotWidth = flashPlotWidth - leftMargin - rightMargin;
    const int plotHeight = flashPlotHeight - topMargin - bottomMargin;
    const int plotBottom = plotTop + plotHeight - 1;
    const int64_t startUs = summary.windows.empty() ? 0 : summary.windows.front().startUs;
    const int64_t spanUs = summary.windows.empty() ? 0 : summary.windows.back().startUs - startUs;
    const int64_t span = spanUs > 0 ? spanUs : 1;
    auto columnFor = [&](int64_t us) {
        return static_cast<int>((us - startUs) * (plotWidth - 1) / span);
    };
    // The most of each kind among the windows starting in each column.
    std::vector<int> general(plotWidth, -1), red(plotWidth, -1);
    std::vector<float> generalShare(plotWidth, 0.0f), redShare(plotWidth, 0.0f);
    for (const FlashCount& window : summary.windows) {
        const int column = columnFor(window.startUs);
        general[column] = std::max(general[column], window.general);
        red[column] = std::max(red[column], window.red);
        generalShare[column] = std::max(generalShare[column], window.generalShare);
        redShare[column] = std::max(redShare[column], window.redShare);
    }
    for (int column = 0; column < plotWidth; ++column) {
        const int generalRun = static_cast<int>(generalShare[column] * plotHeight + 0.5f);
        const int redRun = static_cast<int>(redShare[column] * plotHeight + 0.5f);
        fillRect(canvas, plotLeft + column, plotBottom + 1 - generalRun, 1, generalRun,
                 generalShareColour);
        fillRect(canvas, plotLeft + column, plotBottom + 1 - redRun, 1, redRun, redShareColour);
    }
    const int worstMost =
        summary.worst.general > summary.worst.red ? summary.worst.general : summary.worst.red;
    const int topCount = worstMost + 1 > minTop ? worstMost + 1 : minTop;
    auto rowFor = [&](int count) { return plotBottom - count * (plotHeight - 1) / topCount; };
    const int countStep = (topCount + 9) / 10;
    for (int count = 0; count <= topCount; count += countStep) {
        const int y = rowFor(count);
        fillRect(canvas, plotLeft, y, plotWidth, 1, gridColour);
        const std::string label = std::to_string(count);
        drawText(rgb->data(), flashPlotWidth, flashPlotHeight,
                 plotLeft - tickLength - 2 - textWidth(label), y - glyphHeight * labelScale / 2,
                 labelScale, label.c_str(), axisColour);
    }
    const int limitRow = rowFor(maxFlashesPerSecond);
    for (int x = plotLeft; x < plotLeft + plotWidth; ++x) {
        if ((x - plotLeft) / dashLength % 2 == 0) {
            putPixel(canvas, x, limitRow, limitColour);
        }
    }
    fillRect(canvas, plotLeft - 1, plotTop, 1, plotHeight, axisColour);
    fillRect(canvas, plotLeft - 1, plotBottom + 1, plotWidth + 1, 1, axisColour);
    if (summary.windows.empty()) {
        return;
    }
    int tick = secondsPerTick[sizeof secondsPerTick / sizeof secondsPerTick[0] - 1];
    for (int each : secondsPerTick) {
        if (spanUs / (each * secondUs) <= maxTicks) {
            tick = each;
            break;
        }
    }
    const int64_t tickUs = tick * secondUs;
    for (int64_t us = (startUs + tickUs - 1) / tickUs * tickUs; us <= startUs + spanUs;
         us += tickUs) {
        const int x = plotLeft + columnFor(us);
        fillRect(canvas, x, plotBottom + 2, 1, tickLength, axisColour);
        const std::string label = std::to_string(us / secondUs) + "s";
        drawText(rgb->data(), flashPlotWidth, flashPlotHeight, x - textWidth(label) / 2,
                 plotBottom + 2 + tickLength + 3, labelScale, label.c_str(), axisColour);
    }
    // Each kind's line, joined column to column, lineWidth rows thick (upwards).
    int lastGeneral = -1, lastRed = -1;
    for (int column = 0; column < plotWidth; ++column) {
        if (general[column] < 0) {
            continue;
        }
        const int x = plotLeft + column;
        // Red first, so that where the two agree the general line shows.
        const int redRow = rowFor(red[column]), generalRow = rowFor(general[column]);
        verticalRun(canvas, x, redRow - (lineWidth - 1), redRow, redColour);
        verticalRun(canvas, x, redRow, lastRed < 0 ? redRow : rowFor(lastRed), redColour);
        verticalRun(canvas, x, generalRow - (lineWidth - 1), generalRow, generalColour);
        verticalRun(canvas, x, generalRow, lastGeneral < 0 ? generalRow : rowFor(lastGeneral),
                    generalColour);
        lastGeneral = general[column];
        lastRed = red[column];
    }
}
