// Frame composition: samples the show clock once and draws the layers in their fixed order:
// nine grey ribbons, nine red ribbons, four title cards, the letterbox.
#include "show/frame.h"

#include <GL/gl.h>

#include "media/music.h"
#include "show/letterbox.h"
#include "show/ribbons.h"
#include "show/title_cards.h"

namespace {

struct CardRow {
    float startMs;
    int cardIndex;
};

// Card schedule: each card fades in from startMs, shows fully at startMs + 5000 and is gone
// from startMs + 8000.
const CardRow cardSchedule[4] = {{5000.0f, 0}, {20000.0f, 1}, {40000.0f, 2}, {80000.0f, 3}};

// The show ends once showTimeMs * 0.001 exceeds 98. The single-precision 0.001 is slightly
// more than one thousandth, so 98000 ms already ends the show and 97999 ms does not.
const float msToSeconds = 0.001f;
const float showEndSeconds = 98.0f;

void drawRibbons() {
    for (const RibbonRow& row : ribbonSchedule) {
        if (row.variant == greyRibbon) {
            drawGreyRibbon(row.startMs, row.fadeOutMs, row.xAmplitude, row.yAmplitude,
                           row.zAmplitude);
        } else {
            drawRedRibbon(row.startMs, row.fadeOutMs, row.xAmplitude, row.yAmplitude,
                          row.zAmplitude);
        }
    }
}

} // namespace

int renderFrame() {
    // Exact for every position below 2^24 ms.
    showTimeMs = static_cast<float>(musicPositionMs());
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawRibbons();
    for (const CardRow& card : cardSchedule) {
        drawTitleCard(card.startMs, card.cardIndex);
    }
    drawLetterbox();
    return showTimeMs * msToSeconds > showEndSeconds ? 0 : 1;
}
