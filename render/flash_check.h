// The flash check: finds general (luminance) and red flashes in a sequence of 8-bit sRGB frames
// and judges whether more than three of either kind fall in any one second.
//
// How a flash is counted, per pixel and then per frame:
// - Each pixel has a relative luminance L in 0..1 (each sRGB channel made linear, then
//   0.2126 R + 0.7152 G + 0.0722 B) and a red value V = (R - G - B) x 320 on the linear
//   channels, taken as 0 where negative (0..320); the pixel is saturated red where
//   R / (R + G + B) >= 0.8.
// - A transition of a pixel is a change from the lowest (or highest) value it held since its
//   last transition (or since the first frame) to its value now: for L a rise or fall of at
//   least 0.1 whose darker end is below 0.8; for V a rise or fall of more than 20 with at least
//   one of its two ends saturated red. A pixel's transitions of one kind alternate: after a
//   rise only a fall counts, and the other way round, so a change held or continued in the same
//   direction counts once however long it lasts, and wobbles smaller than the threshold count
//   never.
// - A frame has a transition of a kind when the pixels making a transition of that kind in it
//   cover more than 25 % of the frame (the broadcast rule), or more than 25 % of some window of
//   a 10 degree field of view (the web rule): 341 x 256 pixels at 1024 x 768, each side scaled
//   with the frame's, searched over every position with a summed-area table.
// - A flash is a pair of opposing transitions, so a one-second window holding n frame
//   transitions of a kind holds n / 2 flashes of it, rounded down. The windows are
//   [t, t + 1 s) from the time t of every frame.
// - The check fails where some window holds more than three flashes of either kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The most flashes of either kind that one second may hold.
const int maxFlashesPerSecond = 3;

// What one pixel remembers between frames, for each kind: its lowest and highest value since
// its last transition (or the first frame), whether those states were saturated red, and the
// direction of its last transition.
struct FlashPixel {
    float lumLow, lumHigh;
    float redLow, redHigh;
    uint8_t lumTrend, redTrend; // flashNoTrend, flashRising or flashFalling
    uint8_t redLowSaturated, redHighSaturated;
};

// One checked frame: its time, whether it holds a transition of each kind, and the share of the
// frame's pixels making a transition of each kind in it (0..1).
struct FlashFrame {
    int64_t timeUs;
    bool general, red;
    float generalShare, redShare;
};

struct FlashCheck {
    int width, height;
    int windowWidth, windowHeight; // the 10 degree field of view at this frame size
    std::vector<FlashPixel> pixels;
    std::vector<uint32_t> previous;             // each pixel's RGB in the frame before
    std::vector<uint8_t> previousPlanes;        // or its Y, Cb, Cr (checkFlashYuv444Frame)
    std::vector<uint32_t> lumMarked, redMarked; // the last frame (index mod 2^32) a pixel
                                                // transitioned in
    std::vector<uint32_t> table;                // summed-area table, (width + 1) x (height + 1)
    std::vector<FlashFrame> frames;
};

// The flashes of one one-second window and the largest share of the frame making one
// transition in it (or the most of any window starting in one second).
struct FlashCount {
    int64_t startUs;
    int general, red;
    float generalShare, redShare;
};

struct FlashSummary {
    int64_t frames;
    std::vector<FlashCount> windows; // one per frame, the window starting at its time
    std::vector<FlashCount> seconds; // per whole second: the most of each kind in any window
                                     // starting within it; startUs is the second's start
    FlashCount worst;                // the window with the most flashes of either kind; of
                                     // equals, the largest share, then the earliest
    bool passed;
};

// Prepares a check of width x height frames.
void startFlashCheck(FlashCheck* check, int width, int height);

// Checks the next frame, shown at timeUs (times increase frame by frame). topLeft is the first
// pixel of the top row, R, G, B in its first three bytes; pixelBytes apart along a row and
// rowBytes apart down the frame (negative for a frame stored bottom row first).
void checkFlashFrame(FlashCheck* check, const uint8_t* topLeft, ptrdiff_t pixelBytes,
                     ptrdiff_t rowBytes, int64_t timeUs);

// The same for a frame of three full-range BT.601 planes, Y, Cb, Cr, top row first.
void checkFlashYuv444Frame(FlashCheck* check, const uint8_t* planes, int64_t timeUs);

FlashSummary summarizeFlashes(const FlashCheck& check);

// The report: the frames checked, one line per second, the worst second and the verdict.
std::string flashReport(const FlashCheck& check, const FlashSummary& summary);

// The verdict's one line for a failing check ("4 general flashes in the second from 12.35 s").
std::string flashFailureLine(const FlashSummary& summary);
