// Decoding of one PNG file into 8-bit RGB or RGBA pixels, top row first, with the loader's
// gamma correction applied; the libpng side of the PNG-to-texture loader.
#pragma once

#include <cstdint>
#include <vector>

// A decoded picture: width x height pixels of `channels` bytes (3 or 4), rows top first.
struct DecodedPicture {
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
// and no side above 32768. A power-of-two texture of an accepted picture then holds at most
// 16 Mi texels (64 MiB at level 0). Bigger claims are refused from the header alone.
const uint32_t maxCardPixels = 2048u * 2048u;
const uint32_t maxCardSide = 32768u;

// Decodes filename. Returns 1 on success. Returns 0 with nothing written when the file cannot be
// opened or does not start with the PNG signature, and 0 with a "libpng error: ..." line on
// standard error when the data is damaged, truncated or too big for a card.
int decodePngFile(const char* filename, DecodedPicture& picture);

// The gamma exponent applied to every colour component (not alpha) of a picture whose own
// gamma is fileGamma (0 when it has no gamma chunk): 1 when no correction is due. Reads
// "VIEWING_GAMMA" at every call.
double pictureGammaExponent(double fileGamma);
