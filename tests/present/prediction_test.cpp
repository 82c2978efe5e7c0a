// The presentation clock's arithmetic: the moment a frame will be seen, at the middle of its
// time on screen, from the frames shown so far; steady frames, late and early drawing, a stall,
// and an answer that never goes backwards; and when a page's compositor shows a frame.
#include <gtest/gtest.h>

#include <vector>

#include "platform/present/prediction.h"

namespace {

const int64_t ms = 1000000;
// A 60 Hz display and a frame seen 4 ms after its drawing starts.
const int64_t period = 16666667;
const int64_t latency = 4 * ms;

// One step of a case: a frame seen (drawing began at a, 0 for unknown, seen at b), or a
// prediction asked for at a that must give b.
struct Step {
    bool ask;
    int64_t a;
    int64_t b;
};

Step shown(int64_t start, int64_t seen) {
    return {false, start, seen};
}

Step ask(int64_t now, int64_t expected) {
    return {true, now, expected};
}

// Ten steady frames: frame i starts at i periods and is seen latency later.
std::vector<Step> steadyFrames() {
    std::vector<Step> steps;
    for (int64_t i = 0; i < 10; ++i) {
        steps.push_back(shown(i * period, i * period + latency));
    }
    return steps;
}

std::vector<Step> with(std::vector<Step> steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

struct Case {
    const char* name;
    std::vector<Step> steps;
};

TEST(PresentPredictionTest, FrameSeenAtTheMiddleOfItsTimeOnScreen) {
    const int64_t lastSeen = 9 * period + latency;
    const int64_t stallSeen = 10 * period + 190 * ms;
    const Case cases[] = {
        {"nothing seen yet: the present moment", {ask(5 * ms, 5 * ms), ask(7 * ms, 7 * ms)}},
        {"steady: seen one latency after its start, for one period",
         with(steadyFrames(), {ask(10 * period, 10 * period + latency + period / 2)})},
        {"drawing late: from its start on",
         with(steadyFrames(),
              {ask(10 * period + 30 * ms, 10 * period + 30 * ms + latency + period / 2)})},
        {"drawing early: not before the display's next period",
         with(steadyFrames(), {ask(lastSeen + 1 * ms, lastSeen + period + period / 2)})},
        {"a stall moves neither the period nor the latency",
         with(steadyFrames(),
              {shown(10 * period, stallSeen),
               ask(stallSeen + 1 * ms, stallSeen + period + period / 2),
               ask(stallSeen + 40 * ms, stallSeen + 40 * ms + latency + period / 2)})},
        {"a longer stall is no period at all",
         {shown(0, 0), shown(0, period), shown(0, period + 2000 * ms),
          ask(period + 2001 * ms, 2 * period + 2000 * ms + period / 2)}},
        {"never backwards when the period shrinks",
         {shown(0, 0 * ms), shown(0, 100 * ms), shown(0, 200 * ms), ask(210 * ms, 350 * ms),
          shown(0, 205 * ms), shown(0, 210 * ms), shown(0, 215 * ms), ask(216 * ms, 350 * ms),
          ask(400 * ms, 400 * ms + 5 * ms / 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresentHistory history = emptyPresentHistory();
        int64_t before = 0;
        for (const Step& step : c.steps) {
            if (!step.ask) {
                noteFrameShown(history, step.a, step.b);
                continue;
            }
            int64_t answer = predictVisibleNs(history, step.a);
            EXPECT_EQ(answer, step.b) << "asked at " << step.a;
            EXPECT_GE(answer, before);
            before = answer;
        }
    }
}

// When a page's frame is seen: one held back by the compositor is taken at the page's second
// animation frame after the one it was drawn at and seen a display interval later, counted in
// the page's own frame period; one slower than the display by its own work is seen at the
// compositor's next turn after the hand-over (three quarters of an interval after it), and one
// between the two in proportion to its wait for the next animation frame.
TEST(PresentPredictionTest, PageFrameSeenByWhatHoldsThePageBack) {
    const int64_t frame = 1000 * ms;
    const int64_t slow = 3 * period;         // a page drawing at a third of the display's rate
    const int64_t ownWork = 15 * period / 2; // 8 frames a second, busy through each frame
    const int64_t nextTurn = 3 * period / 4; // from the hand-over, for a page that waits little
    struct PageCase {
        const char* name;
        int64_t frameNs;
        int64_t periodNs;
        int64_t intervalNs;
        int64_t nowNs;
        int64_t seenNs;
    };
    const PageCase cases[] = {
        {"keeping up: drawn within its animation frame", frame, period, period, frame + 5 * ms,
         frame + 3 * period},
        {"handed over at the animation frame itself", frame, period, period, frame,
         frame + 3 * period},
        {"at a third of the display's rate, waiting on the compositor: two of its frames and an "
         "interval",
         frame, slow, period, frame + 5 * ms, frame + 2 * slow + period},
        {"keeping up, drawing past its period: one page frame more", frame, period, period,
         frame + period + ms, frame + 4 * period},
        {"long after the last animation frame (a box was open)", frame, period, period,
         frame + 1000 * ms, frame + 62 * period},
        {"no period of its own yet: the display's interval", frame, 0, period, frame + 3 * ms,
         frame + 3 * period},
        {"at 8 frames a second by its own work: the compositor's next turn", frame, ownWork, period,
         frame + ownWork - period / 2, frame + ownWork - period / 2 + nextTurn},
        {"drawing past its own slow period: the compositor's next turn", frame, slow, period,
         frame + slow + ms, frame + slow + ms + nextTurn},
        {"waiting one and a half intervals: halfway between the two", frame, slow, period,
         frame + slow - 3 * period / 2,
         (frame + 2 * slow + period + frame + slow - 3 * period / 2 + nextTurn) / 2},
        {"no animation frame yet: now", 0, period, period, 7 * ms, 7 * ms},
        {"no interval yet: now", frame, period, 0, frame + 3 * ms, frame + 3 * ms},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Within a microsecond: the blend and the three quarters of an interval round.
        EXPECT_NEAR(animationFrameSeenNs(c.frameNs, c.periodNs, c.intervalNs, c.nowNs), c.seenNs,
                    1000);
    }
}

} // namespace
