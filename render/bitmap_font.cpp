// The label font: one row of five bits per glyph line, the high bit leftmost.
#include "render/bitmap_font.h"

#include <cstring>

namespace {

struct Glyph {
    char character;
    uint8_t rows[glyphHeight];
};

// Bit 0x10 is the left column and 0x01 the right: the top row of '1', 0x04, lights the middle
// pixel alone, and that of '7', 0x1F, lights all five.
const Glyph glyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
};

const int glyphSpacing = 1; // font pixels between glyphs

// Null for a character the table lacks; drawText relies on that to leave a gap.
const Glyph* findGlyph(char character) {
    for (const Glyph& glyph : glyphs) {
        if (glyph.character == character) {
            return &glyph;
        }
    }
    return nullptr;
}

void fillSquare(uint8_t* rgb, int pictureWidth, int pictureHeight, int x, int y, int scale,
                const uint8_t colour[3]) {
    for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
            const int px = x + dx, py = y + dy;
            // Clips pixel by pixel, so a square crossing the picture's edge is still drawn in part
            // and nothing is written outside the buffer.
            if (px < 0 || py < 0 || px >= pictureWidth || py >= pictureHeight) {
                continue;
            }
            std::memcpy(rgb + (static_cast<size_t>(py) * pictureWidth + px) * 3, colour, 3);
        }
    }
}

} // namespace

void drawText(uint8_t* rgb, int pictureWidth, int pictureHeight, int x, int y, int scale,
              const char* text, const uint8_t colour[3]) {
    // At scale 2 a glyph and its space take (5 + 1) * 2 = 12 pixels.
    const int advance = (glyphWidth + glyphSpacing) * scale;
    // The step to the right happens in the loop header, so a character without a glyph takes up
    // the same width.
    for (int i = 0; text[i] != '\0'; ++i, x += advance) {
        const Glyph* glyph = findGlyph(text[i]);
        for (int row = 0; glyph != nullptr && row < glyphHeight; ++row) {
            for (int column = 0; column < glyphWidth; ++column) {
                // Column 0 tests 0x10 and column 4 tests 0x01.
                if (glyph->rows[row] & (0x10 >> column)) {
                    fillSquare(rgb, pictureWidth, pictureHeight, x + column * scale,
                               y + row * scale, scale, colour);
                }
            }
        }
    }
}
