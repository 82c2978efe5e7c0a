// The contact sheet: thumbnails on a dark ground, a gap around each, the time label in a strip
// below each thumbnail.
#include "render/contact_sheet.h"

#include <cstdio>
#include <cstring>

#include "render/bitmap_font.h"
#include "render/show_frames.h"
#include "show/timeline.h"

namespace {

const int gap = 4;          // pixels around and between the cells
const int labelScale = 2;   // font pixels are 2 x 2
const int labelPadding = 3; // pixels above and below the label
// 7 * 2 + 2 * 3 = 20 pixels.
const int labelStrip = glyphHeight * labelScale + 2 * labelPadding;
const uint8_t groundColour[3] = {28, 28, 28};
const uint8_t labelColour[3] = {220, 220, 220};

// "2.250" becomes "2.25", "2.000" becomes "2".
std::string trimFraction(std::string text) {
    // The text must contain a decimal point, as both formats in sheetTimeLabel do. The point stops
    // this loop, so "10.000" loses its fraction but keeps the zero of "10".
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

void placeThumbnail(std::vector<uint8_t>* sheet, int sheetWidth, const std::vector<uint8_t>& thumb,
                    int thumbWidth, int thumbHeight, int left, int top) {
    const size_t rowBytes = static_cast<size_t>(thumbWidth) * 3;
    for (int y = 0; y < thumbHeight; ++y) {
        // Copies whole rows without clipping, so the thumbnail must lie inside the sheet; the
        // sizes worked out in sheetLayout see to that.
        std::memcpy(sheet->data() + (static_cast<size_t>(top + y) * sheetWidth + left) * 3,
                    thumb.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
    }
}

} // namespace

SheetLayout sheetLayout(int32_t everyMs, int columns, int thumbWidth, int thumbHeight) {
    SheetLayout layout;
    // The 1 counts the frame at time 0. With everyMs 10000 and an end at 98000 there are 10
    // frames, the last at 90000. everyMs must not be zero.
    layout.frames = showEndMs / everyMs + 1;
    layout.columns = columns < layout.frames ? columns : layout.frames;
    // Rounds up so a part-filled last row counts: 10 frames in 4 columns give 13 / 4 = 3 rows.
    // columns must be at least 1.
    layout.rows = (layout.frames + layout.columns - 1) / layout.columns;
    layout.thumbWidth = thumbWidth;
    layout.thumbHeight = thumbHeight;
    // Each column brings one gap and the last term closes the far edge: 4 columns of 160 make 4 *
    // 164 + 4 = 660.
    layout.width = layout.columns * (thumbWidth + gap) + gap;
    layout.height = layout.rows * (thumbHeight + labelStrip + gap) + gap;
    return layout;
}

std::string sheetTimeLabel(int32_t ms) {
    char text[32];
    // 62250 ms splits into 1 minute and 2250 ms, printed as "1:02.250" and trimmed to "1:02.25".
    const int32_t minutes = ms / 60000, secondsMs = ms % 60000;
    if (minutes == 0) {
        std::snprintf(text, sizeof text, "%d.%03d", secondsMs / 1000, secondsMs % 1000);
        return trimFraction(text) + "s";
    }
    std::snprintf(text, sizeof text, "%d:%02d.%03d", minutes, secondsMs / 1000, secondsMs % 1000);
    return trimFraction(text);
}

void drawContactSheet(const SheetLayout& layout, int32_t everyMs, std::vector<uint8_t>* rgb) {
    rgb->resize(static_cast<size_t>(layout.width) * layout.height * 3);
    for (size_t i = 0; i < rgb->size(); i += 3) {
        std::memcpy(rgb->data() + i, groundColour, 3);
    }
    std::vector<uint8_t> thumb;
    for (int i = 0; i < layout.frames; ++i) {
        const int32_t ms = i * everyMs;
        drawShowFrame(ms);
        // Reads back the frame just drawn, so it has to follow drawShowFrame. The result must hold
        // thumbWidth * thumbHeight pixels of 3 bytes, since placeThumbnail reads that many.
        readShowFrameRgb(thumb);
        // Cells fill row by row: in 4 columns, frame 5 goes to column 1 of row 1.
        const int left = gap + (i % layout.columns) * (layout.thumbWidth + gap);
        const int top = gap + (i / layout.columns) * (layout.thumbHeight + labelStrip + gap);
        placeThumbnail(rgb, layout.width, thumb, layout.thumbWidth, layout.thumbHeight, left, top);
        drawText(rgb->data(), layout.width, layout.height, left + labelPadding,
                 top + layout.thumbHeight + labelPadding, labelScale, sheetTimeLabel(ms).c_str(),
                 labelColour);
    }
}
