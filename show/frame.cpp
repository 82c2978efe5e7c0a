// Frame composition: samples the show clock once and draws the layers in their fixed order:
// nine grey ribbons, nine red ribbons, four title cards, the letterbox.
#include "show/frame.h"

#include <GL/gl.h>

#include "media/music.h"
#include "show/letterbox.h"
#include "show/ribbons.h"
#include "show/timeline.h"
#include "show/title_cards.h"

namespace {

// The show ends once showTimeMs * 0.001 exceeds the end in seconds. The single-precision 0.001
// is slightly more than one thousandth, so the end itself (98000 ms) already ends the show and
// the millisecond before it does not.
const float msToSeconds = 0.001f;
const int32_t msPerSecond = 1000;
const float showEndSeconds = static_cast<float>(showEndMs / msPerSecond);

} // namespace

void drawRibbonLayer() {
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

int renderFrame() {
    // Exact for every position below 2^24 ms.
    showTimeMs = static_cast<float>(musicPositionMs());
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawRibbonLayer();
    for (const CardRow& card : cardSchedule) {
        drawTitleCard(card.startMs, card.cardIndex);
    }
    drawLetterbox();
    return showTimeMs * msToSeconds > showEndSeconds ? 0 : 1;
}
