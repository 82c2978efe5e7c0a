// The arithmetic of the presentation clock: from the frames shown so far (when each one's
// drawing began and when it was seen), when the frame whose drawing begins now will be seen,
// at the middle of its time on screen. Times are steady-clock nanoseconds.
#pragma once

#include <cstdint>

// The recent frames, newest last in each ring.
struct PresentHistory {
    static constexpr int size = 16;
    int64_t periods[size];   // time between one frame seen and the next
    int64_t latencies[size]; // time from a frame's drawing start to its being seen
    int periodCount;
    int latencyCount;
    int periodNext;
    int latencyNext;
    bool anyShown;
    int64_t lastShownNs;
    int64_t lastAnswerNs;
};

// A history with no frames in it.
PresentHistory emptyPresentHistory();

// Notes a frame whose drawing began at startNs (0 when unknown) and that was seen at shownNs.
void noteFrameShown(PresentHistory& history, int64_t startNs, int64_t shownNs);

// When the frame whose drawing begins at nowNs will be seen, at the middle of its time on
// screen: its first moment on screen is the later of nowNs plus the usual latency and one
// usual period after the last frame seen; half a usual period is added. Never earlier than
// the answer before. Without a frame seen yet, nowNs. Remembers its answer.
int64_t predictVisibleNs(PresentHistory& history, int64_t nowNs);

// When a frame handed over at nowNs by a page is seen, at its first moment on screen. The
// page's animation frames come one every periodNs (the page's own mean frame period, the latest
// at frameNs) on a display that shows a frame every intervalNs. A page whose frames wait on the
// browser's compositor (it keeps up with the display, or the compositor is the slower) has what
// it drew at an animation frame taken at its second animation frame after it and shown one
// display interval after that; a frame handed over past its own animation frame's period counts
// from the animation frame that period ends at. A page slower than the display by its own work
// (its wait for the next animation frame within a display interval) leaves the compositor
// idle, which shows the frame at its next turn after the hand-over; a page between the two (a
// wait of one to two intervals) is foreseen in proportion. nowNs when no animation frame or
// interval is known yet; without a period of the page's own, the display's interval stands
// for it.
int64_t animationFrameSeenNs(int64_t frameNs, int64_t periodNs, int64_t intervalNs, int64_t nowNs);
