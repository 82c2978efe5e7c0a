// The progress bar of long renders, on standard error and only when that is a terminal:
// frames done of the total, frames per second, time left.
#pragma once

#include <chrono>
#include <cstdint>

struct Progress {
    bool shown; // standard error is a terminal
    int64_t total;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDrawn;
};

void startProgress(Progress* progress, int64_t total);

// Redraws the bar for done frames, at most ten times a second and always for the last frame.
void showProgress(Progress* progress, int64_t done);

// Clears the bar's line.
void endProgress(Progress* progress);
