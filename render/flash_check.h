// The flash check: finds general (luminance) and red flashes, and regular patterns of stripes,
// in a sequence of 8-bit sRGB frames, and judges them against the limits for viewers prone to
// photosensitive seizures.
//
// Flashes, per pixel, then by area over each second:
// - Each pixel has a relative luminance L in 0..1 (each sRGB channel made linear, then
//   0.2126 R + 0.7152 G + 0.0722 B) and a red value V = (R - G - B) x 320 on the linear
//   channels, taken as 0 where negative (0..320); the pixel is saturated red where
//   R / (R + G + B) >= 0.8.
// - A transition of a pixel is a change from the lowest (or highest) value it held since its
//   last transition (or since the first frame) to its value now: for L a rise or fall of at
//   least 0.1 whose darker end is below 0.8; for V a rise or fall of more than 20 with at least
//   one of its two ends saturated red. A pixel's transitions of one kind alternate, so a change
//   held or continued in the same direction counts once, and wobbles under the step never.
// - The convention: a pixel flashes in a second when it makes more than six transitions of a
//   kind in it (flashFailingTransitions, 7), that is more than three flashes where a flash is a
//   pair of opposing transitions and the seventh opens a fourth. A steady 3.5 Hz flash makes
//   seven transitions a second and so flashes; 3 Hz makes six and does not. This is the reading
//   the broadcast guidance's "more than three flashes in any one-second period" gets from
//   checkers used in broadcasting, chosen because a safety check's worst fault is a pass it
//   should not give.
// - A second is each run of frames less than a second apart, ending at every frame: the
//   frames after t - 1 s up to t, for the time t of each frame.
// - A second fails for a kind where the pixels that flash in it, whichever frames they make
//   their transitions in, together cover more than 25 % of the frame (the broadcast rule) or
//   more than 25 % of some window of a 10 degree field of view (the web rule): 341 x 256
//   pixels at 1024 x 768, each side scaled with the frame's, searched over every position.
//   Motion that changes a pixel six times a second or fewer (a bar sweeping past, a slow pan)
//   is not a flash however much of the frame it covers.
//
// Regular patterns, frame by frame:
// - Along every patternLineStep-th row and column, light and dark stripes are told apart as a
//   pixel's transitions are over time, across space instead: an edge is a rise or fall in L of
//   at least 0.1 from the lowest (highest) value since the last edge, whose darker side is
//   below 0.8. A run of edges whose light-dark pairs keep a like width (each pair between
//   two thirds and one and a half times the pair before) with more than five pairs is a
//   pattern there; the pixels from its first edge to its last are marked, for the band of
//   patternLineStep rows (or columns) the line stands for. Stripes in any orientation, straight
//   or curved, and rows of repeated elements cross the rows or the columns so.
// - A frame fails where the marked pixels cover more than 40 % of the frame while they stand
//   still, or more than 25 % where more than a tenth of them changed from the frame before
//   (moving, oscillating, flashing or reversing stripes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// A pixel flashes in a second when it makes at least this many transitions of a kind in it.
const int flashFailingTransitions = 7;

// The largest frame the check holds the state of (7680 x 4320 fits): about 65 bytes a pixel.
const int64_t maxFlashCheckPixels = int64_t(1) << 25;

// What one pixel remembers between frames, for each kind: its lowest and highest value since
// its last transition (or the first frame), whether those states were saturated red, and the
// direction of its last transition.
struct FlashPixel {
    float lumLow, lumHigh;
    float redLow, redHigh;
    uint8_t lumTrend, redTrend; // flashNoTrend, flashRising or flashFalling
    uint8_t redLowSaturated, redHighSaturated;
};

// A rectangle of the frame, in pixels from the top-left corner.
struct FlashRegion {
    int x, y, width, height;
};

// The pixels of one kind that flash in the second ending at one frame.
struct FlashArea {
    int64_t pixels;       // how many flash
    int64_t inWindow;     // the most of them in one field-of-view window
    int windowX, windowY; // where that window is
    FlashRegion region;   // the bounds of all of them (empty when none)
    bool fails;
};

// The stripes of one frame.
struct PatternArea {
    int64_t pixels;     // marked as pattern
    bool moving;        // more than a tenth of them changed from the frame before
    FlashRegion region; // the bounds of the marked pixels
    bool fails;
};

// One checked frame and the second ending at it.
struct FlashFrame {
    int64_t timeUs;
    int64_t firstFrame; // the first frame of the second ending here
    FlashArea general, red;
    PatternArea pattern;
};

// The state of one kind of flash: for each pixel the frames (mod 2^16, see flash_check.cpp) of
// its last flashFailingTransitions transitions, oldest first, and the pixels flashing now,
// each filed under the frame of its oldest transition of those (each pixel once).
struct FlashKind {
    std::vector<uint16_t> recent;
    std::deque<std::vector<uint32_t>> flashingBy; // [0] is frame firstFiled
    int64_t firstFiled;
    int64_t flashing;
    bool changed; // the flashing pixels changed in this frame
    FlashArea last;
};

struct FlashCheck {
    int width, height;
    int windowWidth, windowHeight; // the 10 degree field of view at this frame size
    bool allocated;                // the per-pixel state is set aside at the first frame
    std::vector<FlashPixel> pixels;
    std::vector<uint32_t> previous;      // each pixel's RGB in the frame before
    std::vector<uint8_t> previousPlanes; // or its Y, Cb, Cr (checkFlashYuv444Frame)
    std::vector<float> luminance;        // each pixel's L now
    std::vector<uint32_t> changedAt;     // the last frame each pixel changed in
    FlashKind general, red;
    std::vector<uint32_t> table;  // summed-area table of one kind's flashing pixels' bounds
    std::vector<uint8_t> pattern; // pattern marks of the frame
    PatternArea lastPattern;
    int64_t windowStart; // the first frame of the second ending at the frame being checked
    std::vector<FlashFrame> frames;
};

// One second of time (from a whole second): the most of each kind over the seconds ending
// at its frames, as shares (0..1) of the field-of-view window and of the frame, and the most
// of the frame any frame's pattern covers.
struct FlashSecond {
    int64_t startUs;
    float generalWindow, generalFrame, redWindow, redFrame, pattern;
    bool fails;
};

struct FlashSummary {
    int64_t frames;
    std::vector<FlashSecond> seconds;
    int64_t worstFlash;   // the frame whose second is nearest to (or furthest past) a flash limit
    int64_t worstPattern; // the frame whose pattern is nearest to (or furthest past) its limit
    bool flashesPassed, patternsPassed, passed;
};

// Prepares a check of width x height frames (at most maxFlashCheckPixels); nothing is set aside
// until the first frame comes.
void startFlashCheck(FlashCheck* check, int width, int height);

// Checks the next frame, shown at timeUs (times increase frame by frame). topLeft is the first
// pixel of the top row, R, G, B in its first three bytes; pixelBytes apart along a row and
// rowBytes apart down the frame (negative for a frame stored bottom row first).
void checkFlashFrame(FlashCheck* check, const uint8_t* topLeft, ptrdiff_t pixelBytes,
                     ptrdiff_t rowBytes, int64_t timeUs);

// The same for a frame of three full-range BT.601 planes, Y, Cb, Cr, top row first.
void checkFlashYuv444Frame(FlashCheck* check, const uint8_t* planes, int64_t timeUs);

FlashSummary summarizeFlashes(const FlashCheck& check);

// A kind's flashing share of the field-of-view window and of the frame (0..1).
float windowShare(const FlashCheck& check, const FlashArea& area);
float frameShare(const FlashCheck& check, int64_t pixels);

// The report: the frames checked, one line per second, the worst second with its region and
// frames, the worst pattern, and the verdicts.
std::string flashReport(const FlashCheck& check, const FlashSummary& summary);

// The verdict's reason for a failing check, one line.
std::string flashFailureLine(const FlashCheck& check, const FlashSummary& summary);
