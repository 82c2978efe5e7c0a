// Decoding of one PNG file straight into level 0 of its texture: 8-bit RGB or RGBA texels, top
// row first, point-sampled to power-of-two sides, with the loader's gamma correction applied;
// the Windows Imaging Component side of the PNG-to-texture loader.
#pragma once

#include <cstdint>
#include <vector>

// A decoded picture: its own size and figures, and texWidth x texHeight texels of `channels`
// bytes (3 or 4), rows top first. Texel (x, y) is picture pixel (x * width / texWidth,
// y * height / texHeight): no filtering.
struct WicPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t texWidth = 0;
    uint32_t texHeight = 0;
    int channels = 0;
    // Bits per component as stored in the file (1 to 16), and bits of its alpha channel (0 when
    // it has none).
    int fileDepth = 0;
    int fileAlphaBits = 0;
    std::vector<uint8_t> texels;
};

// The largest picture decoded, as with the loader on libpng: 256 Mi pixels in all, no side
// above 1000000; bigger claims are refused from the header alone. Rows are copied out of WIC
// one at a time, only those that a texel row samples.
const uint64_t maxWicPicturePixels = 256ull * 1024u * 1024u;
const uint32_t maxWicPictureSide = 1000000u;

// Decodes filename into a texture whose sides are the smallest powers of two not below the
// picture's, each at most sideLimit. Returns 1 on success. Returns 0 with nothing written when
// sideLimit is 0, the file cannot be opened or does not start with the PNG signature, and 0
// with "libpng error: ..." (after any "libpng warning: ..." lines) on standard error, worded as
// libpng words them, when the data is damaged, truncated or claims more than the limits above.
int decodeWicPngFile(const char* filename, uint32_t sideLimit, WicPicture& picture);
