// The PNG-to-texture loader's portable side: the decoded picture that each backend's decoder
// fills, the limits every decoder holds to, and the texture-side and gamma rules they share.
#pragma once

#include <cstdint>
#include <vector>

// A decoded picture: its own size and figures, and texWidth x texHeight texels of `channels`
// bytes (3 or 4), rows top first. Texel (x, y) is picture pixel (x * width / texWidth,
// y * height / texHeight): no filtering.
struct DecodedPicture {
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

// The largest picture decoded: 256 Mi pixels in all; bigger claims are refused from the header
// alone, before any large allocation. Only one row of the picture is held at a time, so its
// sides are held to libpng's own default limit: a row is then at most 8 MB (16-bit RGBA).
const uint64_t maxPicturePixels = 256ull * 1024u * 1024u;
const uint32_t maxPictureSide = 1000000u;

// Provided by each backend (libpng/, wic/): decodes filename into a texture whose sides are
// textureSide(picture side, sideLimit). Memory follows the texture: texels plus one picture
// row. Returns true on success. Returns false with nothing written when sideLimit is 0, the
// file cannot be opened or does not start with the PNG signature, and false with a "libpng error:
// ..." line on standard error (after any "libpng warning: ..." lines) when the data is damaged,
// truncated or claims more than the limits above.
bool decodePngFile(const char* filename, uint32_t sideLimit, DecodedPicture& picture);

// The texture side for a picture side: the smallest power of two not below side, or limit when
// that would exceed it.
uint32_t textureSide(uint32_t side, uint32_t limit);

// The gamma exponent applied to every colour component (not alpha) of a picture whose own
// gamma is fileGamma (0 when it has no gamma chunk): 1 when no correction is due. Reads
// "VIEWING_GAMMA" at every call.
double pictureGammaExponent(double fileGamma);

// Raises every colour component of the texels (not alpha) to exponent, rounded to 8 bits.
void correctGamma(DecodedPicture& picture, double exponent);
