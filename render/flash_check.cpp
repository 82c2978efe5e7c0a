// The flash check's pixels, frames and seconds (the rule is set out in flash_check.h). A pixel
// whose colour is the same as in the frame before is skipped: the same value again leaves its
// state as it was, and most of most frames stands still.
#include "render/flash_check.h"

#include <cmath>
#include <cstdio>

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
// A kind's transitions flash where they cover more than a quarter of the frame or window.
const int areaQuarters = 4;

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

// Whether count pixels marked with frame cover more than a quarter of the frame or of some
// window of the field of view.
bool coversArea(FlashCheck* check, const std::vector<int64_t>& marked, int64_t frame,
                int64_t count) {
    const int64_t framePixels = static_cast<int64_t>(check->width) * check->height;
    const int64_t windowPixels = static_cast<int64_t>(check->windowWidth) * check->windowHeight;
    if (count * areaQuarters > framePixels) {
        return true;
    }
    if (count * areaQuarters <= windowPixels) {
        return false; // not enough even if every one lay in one window
    }
    const int stride = check->width + 1;
    uint32_t* table = check->table.data();
    for (int y = 0; y < check->height; ++y) {
        uint32_t rowSum = 0;
        const int64_t* row = &marked[static_cast<size_t>(y) * check->width];
        for (int x = 0; x < check->width; ++x) {
            rowSum += row[x] == frame ? 1u : 0u;
            table[(y + 1) * stride + x + 1] = table[y * stride + x + 1] + rowSum;
        }
    }
    for (int top = 0; top + check->windowHeight <= check->height; ++top) {
        const uint32_t* above = table + top * stride;
        const uint32_t* below = table + (top + check->windowHeight) * stride;
        for (int left = 0; left + check->windowWidth <= check->width; ++left) {
            const int right = left + check->windowWidth;
            const uint32_t inside = below[right] - below[left] - above[right] + above[left];
            if (static_cast<int64_t>(inside) * areaQuarters > windowPixels) {
                return true;
            }
        }
    }
    return false;
}

std::string secondsText(int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld s", static_cast<long long>(us / secondUs),
                  static_cast<long long>(us % secondUs / 1000));
    return text;
}

std::string flashesText(int count, const char* kind) {
    return std::to_string(count) + " " + kind + (count == 1 ? " flash" : " flashes");
}

} // namespace

void startFlashCheck(FlashCheck* check, int width, int height) {
    check->width = width;
    check->height = height;
    const int scaledWidth = (width * fovWidth + fovFrameWidth / 2) / fovFrameWidth;
    const int scaledHeight = (height * fovHeight + fovFrameHeight / 2) / fovFrameHeight;
    check->windowWidth = scaledWidth < 1 ? 1 : scaledWidth;
    check->windowHeight = scaledHeight < 1 ? 1 : scaledHeight;
    const size_t pixels = static_cast<size_t>(width) * height;
    check->pixels.assign(pixels, FlashPixel{});
    check->previous.assign(pixels, 0);
    check->lumMarked.assign(pixels, -1);
    check->redMarked.assign(pixels, -1);
    check->table.assign(static_cast<size_t>(width + 1) * (height + 1), 0);
    check->frames.clear();
}

void checkFlashFrame(FlashCheck* check, const uint8_t* topLeft, ptrdiff_t pixelBytes,
                     ptrdiff_t rowBytes, int64_t timeUs) {
    const float* linear = linearTable();
    const int64_t frame = static_cast<int64_t>(check->frames.size());
    int64_t lumCount = 0, redCount = 0;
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
            check->previous[at] = colour;
            const float r = linear[source[0]], g = linear[source[1]], b = linear[source[2]];
            const float luminance = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            const float redness = r - g - b;
            const float red = redness > 0 ? redness * redScale : 0.0f;
            const float sum = r + g + b;
            const bool saturated = sum > 0 && r >= saturatedShare * sum;
            FlashPixel* pixel = &check->pixels[at];
            if (frame == 0) {
                *pixel = FlashPixel{luminance,    luminance,    red,       red,
                                    flashNoTrend, flashNoTrend, saturated, saturated};
                continue;
            }
            if (stepLuminance(pixel, luminance)) {
                check->lumMarked[at] = frame;
                ++lumCount;
            }
            if (stepRed(pixel, red, saturated)) {
                check->redMarked[at] = frame;
                ++redCount;
            }
        }
    }
    FlashFrame checked{timeUs, false, false};
    checked.general = lumCount > 0 && coversArea(check, check->lumMarked, frame, lumCount);
    checked.red = redCount > 0 && coversArea(check, check->redMarked, frame, redCount);
    check->frames.push_back(checked);
}

void checkFlashYuv444Frame(FlashCheck* check, const uint8_t* planes, int64_t timeUs) {
    check->rgbScratch.resize(static_cast<size_t>(check->width) * check->height * 3);
    yuv444FullToRgb(planes, check->width, check->height, check->rgbScratch.data());
    checkFlashFrame(check, check->rgbScratch.data(), 3, static_cast<ptrdiff_t>(check->width) * 3,
                    timeUs);
}

FlashSummary summarizeFlashes(const FlashCheck& check) {
    FlashSummary summary;
    const std::vector<FlashFrame>& frames = check.frames;
    const size_t count = frames.size();
    summary.frames = static_cast<int64_t>(count);
    // Transitions of each kind in frames [0, i).
    std::vector<int> generalBefore(count + 1, 0), redBefore(count + 1, 0);
    for (size_t i = 0; i < count; ++i) {
        generalBefore[i + 1] = generalBefore[i] + (frames[i].general ? 1 : 0);
        redBefore[i + 1] = redBefore[i] + (frames[i].red ? 1 : 0);
    }
    summary.worst = FlashCount{count > 0 ? frames[0].timeUs : 0, 0, 0};
    size_t end = 0;
    for (size_t i = 0; i < count; ++i) {
        while (end < count && frames[end].timeUs < frames[i].timeUs + secondUs) {
            ++end;
        }
        const FlashCount window{frames[i].timeUs, (generalBefore[end] - generalBefore[i]) / 2,
                                (redBefore[end] - redBefore[i]) / 2};
        summary.windows.push_back(window);
        const int most = window.general > window.red ? window.general : window.red;
        const int worstMost =
            summary.worst.general > summary.worst.red ? summary.worst.general : summary.worst.red;
        if (most > worstMost) {
            summary.worst = window;
        }
        const int64_t second = window.startUs / secondUs * secondUs;
        if (summary.seconds.empty() || summary.seconds.back().startUs != second) {
            summary.seconds.push_back(FlashCount{second, 0, 0});
        }
        FlashCount* line = &summary.seconds.back();
        line->general = window.general > line->general ? window.general : line->general;
        line->red = window.red > line->red ? window.red : line->red;
    }
    summary.passed =
        summary.worst.general <= maxFlashesPerSecond && summary.worst.red <= maxFlashesPerSecond;
    return summary;
}

std::string flashReport(const FlashCheck& check, const FlashSummary& summary) {
    std::string text = "flash check: " + std::to_string(summary.frames) + " frames of " +
                       std::to_string(check.width) + "x" + std::to_string(check.height);
    if (summary.frames > 0) {
        text += ", " + secondsText(check.frames.front().timeUs) + " to " +
                secondsText(check.frames.back().timeUs);
    }
    text += "\nflashing area: more than 25 % of the frame or of a " +
            std::to_string(check.windowWidth) + "x" + std::to_string(check.windowHeight) +
            " window\n"
            "the most flashes in any one second from within each second:\n"
            "second  general  red\n";
    for (const FlashCount& line : summary.seconds) {
        char row[64];
        std::snprintf(row, sizeof row, "%6lld  %7d  %3d\n",
                      static_cast<long long>(line.startUs / secondUs), line.general, line.red);
        text += row;
    }
    text += "worst second: from " + secondsText(summary.worst.startUs) + ", " +
            flashesText(summary.worst.general, "general") + ", " +
            flashesText(summary.worst.red, "red") + "\n";
    text +=
        summary.passed ? "verdict: pass\n" : "verdict: fail (" + flashFailureLine(summary) + ")\n";
    return text;
}

std::string flashFailureLine(const FlashSummary& summary) {
    const FlashCount& worst = summary.worst;
    std::string kinds;
    if (worst.general > maxFlashesPerSecond) {
        kinds = flashesText(worst.general, "general");
    }
    if (worst.red > maxFlashesPerSecond) {
        kinds += (kinds.empty() ? "" : " and ") + flashesText(worst.red, "red");
    }
    return kinds + " in the second from " + secondsText(worst.startUs) + ", more than " +
           std::to_string(maxFlashesPerSecond);
}
