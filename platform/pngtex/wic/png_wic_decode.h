// Decoding of one PNG file into 8-bit RGB or RGBA pixels, top row first, with the loader's
// gamma correction applied; the Windows Imaging Component side of the PNG-to-texture loader.
#pragma once

#include <cstdint>
#include <vector>

// A decoded picture: width x height pixels of `channels` bytes (3 or 4), rows top first.
struct WicPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;
    // Bits per component as stored in the file (1 to 16), and bits of its alpha channel (0 when
    // it has none).
    int fileDepth = 0;
    int fileAlphaBits = 0;
    std::vector<uint8_t> pixels;
};

// The largest picture a card may be: 2048 x 2048 pixels in all (4 Mi pixels, 16 MiB as RGBA),
// and no side above 32768, as with the loader on libpng. Bigger claims are refused from the
// header alone.
const uint32_t maxWicCardPixels = 2048u * 2048u;
const uint32_t maxWicCardSide = 32768u;

// Decodes filename. Returns 1 on success. Returns 0 with nothing written when the file cannot be
// opened or does not start with the PNG signature, and 0 with "libpng error: ..." (after any
// "libpng warning: ..." lines) on standard error, worded as libpng words them, when the data is
// damaged, truncated or too big for a card.
int decodeWicPngFile(const char* filename, WicPicture& picture);
