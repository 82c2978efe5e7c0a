// The presentation clock over the GL context's reports: one history of the frames shown, and
// the drawing start of the frame under way.
#include "platform/present/present.h"

#include "platform/present/prediction.h"

namespace {

PresentHistory history = emptyPresentHistory();
// When the frame under way began drawing; 0 until it is asked for the first time.
int64_t drawingStartNs = 0;

} // namespace

int64_t presentVisibleNs() {
    int64_t now = steadyNowNs();
    if (drawingStartNs == 0) {
        drawingStartNs = now;
    }
    return predictVisibleNs(history, now);
}

int64_t presentLatestVisibleNs() {
    return history.lastAnswerNs;
}

void presentFrameShown(int64_t shownNs) {
    noteFrameShown(history, drawingStartNs, shownNs);
    drawingStartNs = 0;
}
