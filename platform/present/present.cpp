// The presentation clock without reports from the GL context: a frame counts as seen when it
// is drawn.
#include "platform/present/present.h"

#include <chrono>

int64_t presentNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t presentVisibleNs() {
    return presentNowNs();
}
