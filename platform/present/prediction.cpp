// The arithmetic of the presentation clock (see prediction.h): medians over the last frames,
// so that one stalled frame moves neither the period nor the latency.
#include "platform/present/prediction.h"

#include <algorithm>
#include <cmath>

namespace {

// A frame seen longer than this after the one before is a stall (a window opening, a seek's
// decoding), not a period of the display.
const int64_t longestPeriodNs = 250000000;

void push(int64_t* ring, int& count, int& next, int64_t value) {
    ring[next] = value;
    next = (next + 1) % PresentHistory::size;
    count = std::min(count + 1, PresentHistory::size);
}

int64_t medianOf(const int64_t* ring, int count) {
    int64_t sorted[PresentHistory::size];
    std::copy(ring, ring + count, sorted);
    std::sort(sorted, sorted + count);
    return count % 2 == 1 ? sorted[count / 2] : (sorted[count / 2 - 1] + sorted[count / 2]) / 2;
}

} // namespace

PresentHistory emptyPresentHistory() {
    PresentHistory history = {};
    return history;
}

void noteFrameShown(PresentHistory& history, int64_t startNs, int64_t shownNs) {
    if (history.anyShown) {
        int64_t period = shownNs - history.lastShownNs;
        if (period > 0 && period <= longestPeriodNs) {
            push(history.periods, history.periodCount, history.periodNext, period);
        }
    }
    if (startNs != 0 && shownNs >= startNs && shownNs - startNs <= longestPeriodNs) {
        push(history.latencies, history.latencyCount, history.latencyNext, shownNs - startNs);
    }
    history.lastShownNs = history.anyShown ? std::max(history.lastShownNs, shownNs) : shownNs;
    history.anyShown = true;
}

int64_t predictVisibleNs(PresentHistory& history, int64_t nowNs) {
    int64_t answer = nowNs;
    if (history.periodCount > 0) {
        int64_t period = medianOf(history.periods, history.periodCount);
        int64_t latency =
            history.latencyCount > 0 ? medianOf(history.latencies, history.latencyCount) : 0;
        int64_t firstOnScreen = std::max(nowNs + latency, history.lastShownNs + period);
        answer = firstOnScreen + period / 2;
    }
    answer = std::max(answer, history.lastAnswerNs);
    history.lastAnswerNs = answer;
    return answer;
}

int64_t animationFrameSeenNs(int64_t frameNs, int64_t periodNs, int64_t intervalNs, int64_t nowNs) {
    if (frameNs <= 0 || intervalNs <= 0) {
        return nowNs;
    }
    // A page held back by the compositor and the display behind it: in Chromium (the
    // screencast's time stamps, drawing on SwiftShader) a picture was stamped at the page's
    // second animation frame after the one it was drawn at, plus one display interval, whether
    // the page kept up with the display or drew at a fraction of its rate.
    const int64_t pageFramesLater = 2;
    const int64_t period = std::max(periodNs, intervalNs);
    int64_t late = nowNs > frameNs ? (nowNs - frameNs) / period : 0;
    const int64_t queued = frameNs + (late + pageFramesLater) * period + intervalNs;
    // A page held back by its own work, which leaves the compositor idle between its frames:
    // at 5 to 20 frames a second with the page's thread busy through each frame, a picture was
    // stamped about three quarters of a display interval after its hand-over (the compositor's
    // next turn), not two page frames on.
    if (period < 2 * intervalNs) {
        return queued;
    }
    const double turnsAfterHandOver = 0.75;
    const int64_t drained = nowNs + std::llround(turnsAfterHandOver * intervalNs);
    // Which of the two the page is: its wait for the next animation frame (its mean period less
    // this frame's work) within one display interval is a page held back by its own work, and one
    // of two intervals and more a page held back by the compositor; in between, in proportion.
    const int64_t waitNs = period - (nowNs - frameNs);
    const double own =
        std::clamp(static_cast<double>(2 * intervalNs - waitNs) / intervalNs, 0.0, 1.0);
    return queued + std::llround(own * static_cast<double>(drained - queued));
}
