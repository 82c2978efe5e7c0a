// The PNG-to-texture loader's core: the decoded picture a decoder fills, the limits every
// decoder holds to, and the rules they share, owned here once: the texture's sides, the point
// sampling of the picture's rows into texels, and the gamma correction.
//
// Glossary:
// - picture: the file's image, width x height pixels.
// - texture: texWidth x texHeight texels, each side the picture's side raised to a power of two
//   and held to the GL's limit; texel (u, t) shows pixel (u * width / texWidth,
//   t * height / texHeight), with no filtering.
// - row in texel form: pixels of one picture row as `channels` bytes each (8-bit RGB or RGBA),
//   the form in which a decoder hands rows to the core.
// Invariants:
// - a decoder only decodes: it sizes the picture (sizePicture), makes the texels (makeTexels),
//   hands over the rows the texture samples (pictureRowSampled, placePictureRow) in texel form,
//   in any order and in as many interleaved column sets as the file's interlacing has, and ends
//   with finishPicture, which records the file's figures and corrects the gamma;
// - the texels are zero until a row is placed; memory follows the texture plus one row;
// - nothing here reports: a decoder writes libpng's lines for what it refuses.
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

// A decoder of the loader: decodes filename into a picture as decodePngFile says.
typedef bool (*PngFileDecoder)(const char* filename, uint32_t sideLimit, DecodedPicture& picture);
// The decoder of the program, defined by the decoder's library (libpng/, wic/, stb/).
extern const PngFileDecoder pngFileDecoder;

// Decodes filename with the program's decoder into a texture whose sides are
// textureSide(picture side, sideLimit). Memory follows the texture: texels plus one picture
// row. Returns true on success. Returns false with nothing written when sideLimit is 0, the
// file cannot be opened or does not start with the PNG signature, and false with a "libpng error:
// ..." line on standard error (after any "libpng warning: ..." lines) when the data is damaged,
// truncated or claims more than the limits above.
bool decodePngFile(const char* filename, uint32_t sideLimit, DecodedPicture& picture);

// Sets the picture's size, its texture's (textureSide of each side under sideLimit) and its
// bytes per texel (3 or 4); makes no texels.
void sizePicture(DecodedPicture& picture, uint32_t width, uint32_t height, int channels,
                 uint32_t sideLimit);

// Makes the texture's texels, all zero; false when memory gave out.
bool makeTexels(DecodedPicture& picture);

// True when some texel row shows picture row y: only those rows need be handed over.
bool pictureRowSampled(const DecodedPicture& picture, uint32_t y);

// Places picture row y, given in texel form at columns firstColumn, firstColumn + columnStep,
// ... (columnStep a power of two; 0 and 1 for a whole row), in every texel that shows one of
// those pixels. pixels holds (width - firstColumn + columnStep - 1) / columnStep pixels.
void placePictureRow(DecodedPicture& picture, uint32_t y, const uint8_t* pixels,
                     uint32_t firstColumn = 0, uint32_t columnStep = 1);

// makeTexels, then every sampled row of a whole picture in texel form, rows top first; false
// when memory gave out.
bool sampleWholePicture(DecodedPicture& picture, const uint8_t* pixels);

// Records the file's bits per component and alpha bits, then corrects the texels' gamma for the
// file's gamma (0 when it has no gamma chunk).
void finishPicture(DecodedPicture& picture, int fileDepth, int fileAlphaBits, double fileGamma);

// The texture side for a picture side: the smallest power of two not below side, or limit when
// that would exceed it.
uint32_t textureSide(uint32_t side, uint32_t limit);

// The gamma exponent applied to every colour component (not alpha) of a picture whose own
// gamma is fileGamma (0 when it has no gamma chunk): 1 when no correction is due. Reads
// "VIEWING_GAMMA" at every call.
double pictureGammaExponent(double fileGamma);

// Raises every colour component of the texels (not alpha) to exponent, rounded to 8 bits.
void correctGamma(DecodedPicture& picture, double exponent);
