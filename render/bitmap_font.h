// A small bitmap font of the renderer's own for the contact sheet's time labels: the digits,
// ':', '.' and 's', each 5 x 7 pixels.
#pragma once

#include <cstdint>

const int glyphWidth = 5, glyphHeight = 7;

// Draws text into an 8-bit RGB picture (top row first, pictureWidth x pictureHeight) with its
// top-left corner at (x, y), each font pixel a scale x scale square, one font pixel between
// glyphs. Characters without a glyph leave a gap; pixels outside the picture are skipped.
void drawText(uint8_t* rgb, int pictureWidth, int pictureHeight, int x, int y, int scale,
              const char* text, const uint8_t colour[3]);
