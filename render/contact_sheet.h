// The contact sheet: frames of the whole show at a fixed interval, laid out in a grid of
// thumbnails with each one's show time written beneath it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SheetLayout {
    int frames; // 0, every, 2 * every, ... up to the show's end at 98000 ms
    int columns, rows;
    int thumbWidth, thumbHeight;
    int width, height; // of the whole sheet
};

// The grid for thumbnails of thumbWidth x thumbHeight; columns is capped at the frame count.
SheetLayout sheetLayout(int32_t everyMs, int columns, int thumbWidth, int thumbHeight);

// The label of a show time: seconds below a minute ("10s", "2.5s"), else minutes and seconds
// ("1:38", "1:02.25"), with no trailing zeros.
std::string sheetTimeLabel(int32_t ms);

// Draws every frame of the layout at thumbnail size in the current show frames context and
// composes the sheet (8-bit RGB, top row first).
void drawContactSheet(const SheetLayout& layout, int32_t everyMs, std::vector<uint8_t>* rgb);
