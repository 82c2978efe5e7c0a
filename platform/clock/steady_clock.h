// The one steady clock of the platform layer, in nanoseconds: the time base of the sound
// library's timing pairs and heard clock and of the presentation clock's reports, so that a
// moment of one is a moment of the other. On Windows it counts the performance counter; in a
// page, performance.now().
#pragma once

#include <chrono>
#include <cstdint>

// The steady clock now, in nanoseconds since its own epoch (a fixed moment before the program).
inline int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
