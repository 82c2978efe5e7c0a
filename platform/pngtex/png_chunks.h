// The chunk structure of a PNG file checked as libpng reads it, for the decoders that hand the
// image data to a system decoder of their own (wic/, stb/): refusals carry libpng's lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pngtex/png_crc.h"

// PNG colour types, and the bit that marks an alpha channel.
const int pngColourGrey = 0;
const int pngColourRgb = 2;
const int pngColourPalette = 3;
const int pngColourGreyAlpha = 4;
const int pngColourRgba = 6;
const int pngColourAlphaBit = 4;

const size_t pngSignatureBytes = 8;

// What the chunks before the image data tell.
struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 0;
    int colourType = 0;
    // From the first gAMA chunk before PLTE; 0 when there is none.
    double gamma = 0.0;
    std::vector<uint8_t> palette; // RGB triples of PLTE
};

// "libpng error: message" and "libpng warning: message" lines on standard error.
void reportPngError(const std::string& message);
void reportPngWarning(const std::string& message);

// True when bytes start with the 8-byte PNG signature.
bool hasPngSignature(const std::vector<unsigned char>& bytes);

// Appends the rest of file to bytes; false when reading failed or memory gave out.
bool readWholeFile(FILE* file, std::vector<unsigned char>& bytes);

// Walks the chunks of a file that starts with the signature as libpng reads them: the header
// and what comes before the image data, the picture size limits there, then the checksums of
// the image data and of what follows, up to IEND. Fills header and returns true when they
// hold; otherwise writes libpng's lines (warnings, then one error) and returns false.
bool checkPngChunks(const std::vector<unsigned char>& file, PngHeader& header);

struct DecodedPicture;

// A system decoder of the image data: fills picture's texels from a file whose chunks hold
// (header), and returns true; or writes libpng's line for what failed and returns false. It
// may take file's memory.
typedef bool (*PngImageDecoder)(std::vector<unsigned char>& file, const PngHeader& header,
                                DecodedPicture& picture);

// The loader's decode over a system decoder: reads the file, checks its chunks as libpng does,
// sets the picture's and the texture's sizes, has decodeImage fill the texels and corrects
// their gamma. True on success, false on refusal (with libpng's lines where libpng writes any).
bool decodeCheckedPngFile(const char* filename, uint32_t sideLimit, DecodedPicture& picture,
                          PngImageDecoder decodeImage);
