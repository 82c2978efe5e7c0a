// The flash check's pixels, frames and seconds (the rule is set out in flash_check.h). A pixel
// whose colour is the same as in the frame before is skipped: the same value again leaves its
// state as it was, and most of most frames stands still.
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
bool coversArea(FlashCheck* check, const std::vector<uint32_t>& marked, uint32_t frame,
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
        const uint32_t* row = &marked[static_cast<size_t>(y) * check->width];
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

struct FrameCounts {
    int64_t lum, red; // pixels making a transition of each kind
};

// Works a pixel's new colour (R, G, B at rgb) through its state; frame 0 starts it.
inline void stepPixel(FlashCheck* check, size_t at, const uint8_t* rgb, int64_t frame,
                      FrameCounts* counts) {
    const float* linear = linearTable();
    const float r = linear[rgb[0]], g = linear[rgb[1]], b = linear[rgb[2]];
    const float luminance = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float redness = r - g - b;
    const float red = redness > 0 ? redness * redScale : 0.0f;
    const float sum = r + g + b;
    const bool saturated = sum > 0 && r >= saturatedShare * sum;
    FlashPixel* pixel = &check->pixels[at];
    if (frame == 0) {
        *pixel = FlashPixel{luminance,    luminance,    red,       red,
                            flashNoTrend, flashNoTrend, saturated, saturated};
        return;
    }
    if (stepLuminance(pixel, luminance)) {
        check->lumMarked[at] = static_cast<uint32_t>(frame);
        ++counts->lum;
    }
    if (stepRed(pixel, red, saturated)) {
        check->redMarked[at] = static_cast<uint32_t>(frame);
        ++counts->red;
    }
}

void finishFrame(FlashCheck* check, int64_t frame, const FrameCounts& counts, int64_t timeUs) {
    const float framePixels = static_cast<float>(check->width) * static_cast<float>(check->height);
    FlashFrame checked{timeUs, false, false, static_cast<float>(counts.lum) / framePixels,
                       static_cast<float>(counts.red) / framePixels};
    checked.general = counts.lum > 0 &&
                      coversArea(check, check->lumMarked, static_cast<uint32_t>(frame), counts.lum);
    checked.red = counts.red > 0 &&
                  coversArea(check, check->redMarked, static_cast<uint32_t>(frame), counts.red);
    check->frames.push_back(checked);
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
    check->lumMarked.assign(pixels, UINT32_MAX);
    check->redMarked.assign(pixels, UINT32_MAX);
    check->table.assign(static_cast<size_t>(width + 1) * (height + 1), 0);
    check->frames.clear();
}

void checkFlashFrame(FlashCheck* check, const uint8_t* topLeft, ptrdiff_t pixelBytes,
                     ptrdiff_t rowBytes, int64_t timeUs) {
    const int64_t frame = static_cast<int64_t>(check->frames.size());
    FrameCounts counts = {0, 0};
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
            stepPixel(check, at, source, frame, &counts);
        }
    }
    finishFrame(check, frame, counts, timeUs);
}

void checkFlashYuv444Frame(FlashCheck* check, const uint8_t* planes, int64_t timeUs) {
    const int64_t frame = static_cast<int64_t>(check->frames.size());
    const size_t pixels = static_cast<size_t>(check->width) * check->height;
    if (frame == 0) {
        check->previousPlanes.assign(planes, planes + 3 * pixels);
    }
    const uint8_t* const source[3] = {planes, planes + pixels, planes + 2 * pixels};
    uint8_t* const before[3] = {check->previousPlanes.data(), check->previousPlanes.data() + pixels,
                                check->previousPlanes.data() + 2 * pixels};
    FrameCounts counts = {0, 0};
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
            before[0][at] = luma;
            before[1][at] = cb;
            before[2][at] = cr;
            uint8_t rgb[3];
            ycbcrToRgb(luma, cb - 128, cr - 128, rgb);
            stepPixel(check, at, rgb, frame, &counts);
        }
    }
    finishFrame(check, frame, counts, timeUs);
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
    summary.worst = FlashCount{count > 0 ? frames[0].timeUs : 0, 0, 0, 0.0f, 0.0f};
    auto most = [](const FlashCount& c) { return c.general > c.red ? c.general : c.red; };
    auto share = [](const FlashCount& c) {
        return c.generalShare > c.redShare ? c.generalShare : c.redShare;
    };
    size_t end = 0;
    for (size_t i = 0; i < count; ++i) {
        while (end < count && frames[end].timeUs < frames[i].timeUs + secondUs) {
            ++end;
        }
        FlashCount window{frames[i].timeUs, (generalBefore[end] - generalBefore[i]) / 2,
                          (redBefore[end] - redBefore[i]) / 2, 0.0f, 0.0f};
        for (size_t j = i; j < end; ++j) {
            window.generalShare = std::max(window.generalShare, frames[j].generalShare);
            window.redShare = std::max(window.redShare, frames[j].redShare);
        }
        summary.windows.push_back(window);
        if (most(window) > most(summary.worst) ||
            (most(window) == most(summary.worst) && share(window) > share(summary.worst))) {
            summary.worst = window;
        }
        const int64_t second = window.startUs / secondUs * secondUs;
        if (summary.seconds.empty() || summary.seconds.back().startUs != second) {
            summary.seconds.push_back(FlashCount{second, 0, 0, 0.0f, 0.0f});
        }
        FlashCount* line = &summary.seconds.back();
        line->general = std::max(line->general, window.general);
        line->red = std::max(line->red, window.red);
        line->generalShare = std::max(line->generalShare, window.generalShare);
        line->redShare = std::max(line->redShare, window.redShare);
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
            "each second: the most flashes in any one second starting within it, and the largest\n"
            "share of the frame making one transition together there\n"
            "second  general  red  general share  red share\n";
    for (const FlashCount& line : summary.seconds) {
        char row[96];
        std::snprintf(row, sizeof row, "%6lld  %7d  %3d  %11.1f %%  %7.1f %%\n",
                      static_cast<long long>(line.startUs / secondUs), line.general, line.red,
                      100.0 * line.generalShare, 100.0 * line.redShare);
        text += row;
    }
    char shares[96];
    std::snprintf(shares, sizeof shares, " (%.1f %% and %.1f %% of the frame in one transition)\n",
                  100.0 * summary.worst.generalShare, 100.0 * summary.worst.redShare);
    text += "worst second: from " + secondsText(summary.worst.startUs) + ", " +
            flashesText(summary.worst.general, "general") + ", " +
            flashesText(summary.worst.red, "red") + shares;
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
