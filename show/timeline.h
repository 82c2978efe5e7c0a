// The show's timeline: when each of the eighteen ribbons and the four title cards comes and
// goes, when the show ends, and the largest show time anything accepts. The show draws from it,
// the offline renderer ranges over it, the music's generator places its events on it.
#pragma once

#include <cstdint>

enum RibbonVariant { greyRibbon, redRibbon };

// One row of the ribbon schedule: times in ms of show time, amplitudes in model units.
struct RibbonRow {
    RibbonVariant variant;
    float startMs;
    float fadeOutMs;
    float xAmplitude;
    float yAmplitude;
    float zAmplitude;
};

const int ribbonCount = 18;

// Nine grey rows, then nine red rows, in draw order.
inline constexpr RibbonRow ribbonSchedule[ribbonCount] = {
    {greyRibbon, 5000.0f, 25000.0f, 8.0f, 86.0f, 38.0f},
    {greyRibbon, 20000.0f, 35000.0f, 20.0f, 35.0f, 14.0f},
    {greyRibbon, 30000.0f, 45000.0f, 32.0f, 30.0f, 20.0f},
    {greyRibbon, 40000.0f, 55000.0f, 20.0f, 36.0f, 12.0f},
    {greyRibbon, 50000.0f, 65000.0f, 8.0f, 50.0f, 17.0f},
    {greyRibbon, 60000.0f, 75000.0f, 20.0f, 35.0f, 12.0f},
    {greyRibbon, 70000.0f, 85000.0f, 10.0f, 30.0f, 8.0f},
    {greyRibbon, 80000.0f, 95000.0f, 20.0f, 40.0f, 14.0f},
    {greyRibbon, 90000.0f, 92000.0f, 7.0f, 16.0f, 10.0f},
    {redRibbon, 5000.0f, 25000.0f, 8.0f, 86.0f, 38.0f},
    {redRibbon, 20000.0f, 35000.0f, 20.0f, 35.0f, 14.0f},
    {redRibbon, 30000.0f, 45000.0f, 18.0f, 27.0f, 7.0f},
    {redRibbon, 40000.0f, 55000.0f, 20.0f, 36.0f, 10.0f},
    {redRibbon, 50000.0f, 65000.0f, 25.0f, 12.0f, 26.0f},
    {redRibbon, 60000.0f, 75000.0f, 80.0f, 25.0f, 12.0f},
    {redRibbon, 70000.0f, 85000.0f, 50.0f, 30.0f, 8.0f},
    {redRibbon, 80000.0f, 95000.0f, 20.0f, 10.0f, 8.0f},
    {redRibbon, 90000.0f, 92000.0f, 70.0f, 16.0f, 10.0f},
};

// One row of the card schedule: card cardIndex (0 to 3) fades in from startMs, shows fully at
// startMs + 5000 and is gone from startMs + 8000 (ms of show time).
struct CardRow {
    float startMs;
    int cardIndex;
};

const int cardCount = 4;

inline constexpr CardRow cardSchedule[cardCount] = {
    {5000.0f, 0}, {20000.0f, 1}, {40000.0f, 2}, {80000.0f, 3}};

// The show ends at 98 s of show time: the frame at 98000 ms is the first not shown.
const int32_t showEndMs = 98000;

// The largest show time accepted, in ms: the show clock is a single-precision float holding
// whole milliseconds, exact below 2^24.
const int32_t maxShowMs = 16777215;
