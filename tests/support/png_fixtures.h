// Test support for the PNG-to-texture loader: PNG files written to order, and libpng's own
// decode of a file to 8-bit samples to compare the loader against. Not part of the show.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum FixtureColour { fixtureGrey, fixtureGreyAlpha, fixturePalette, fixtureRgb, fixtureRgba };

struct FixturePicture {
    uint32_t width = 0;
    uint32_t height = 0;
    FixtureColour colour = fixtureRgb;
    // Bits per sample (1, 2, 4, 8 or 16, as the colour type allows).
    int depth = 8;
    // width * height * samples-per-pixel values below 2^depth, rows top first; a palette
    // picture has one index per pixel.
    std::vector<uint16_t> samples;
    // Palette colours as RGB triples, and a tRNS chunk of per-entry alphas when not empty.
    std::vector<uint8_t> palette;
    std::vector<uint8_t> paletteAlpha;
    // A gAMA chunk with this gamma when above 0.
    double gamma = 0.0;
    bool interlaced = false;
};

// Writes picture as a PNG file. Returns true on success.
bool writeFixturePng(const std::string& path, const FixturePicture& picture);

// Writes a picture too big to hold in memory: width x height pixels of picture's colour type,
// depth and palette (its samples are not used), each row filled by row(y, bytes) as the file
// stores it (samples packed most significant bits first). Holds one row at a time. Returns true on
// success.
bool writeRowByRowPng(const std::string& path, const FixturePicture& picture,
                      const std::function<void(uint32_t y, uint8_t* bytes)>& row);

// Writes a 64 x 64 8-bit RGB card picture: its top half topColour, its bottom half
// bottomColour. Returns true on success.
bool writeCardPicture(const std::string& path, const uint8_t topColour[3],
                      const uint8_t bottomColour[3]);

// Writes a PNG whose header claims width x height 8-bit RGBA pixels but whose image data holds
// a single row. Returns true on success.
bool writeClaimingPng(const std::string& path, uint32_t width, uint32_t height);

// libpng's decode of path with its own expansion to 8-bit RGB or RGBA (palette and grey
// expanded, 16-bit stripped to the high byte, no gamma); a tRNS chunk's alpha is dropped.
struct ReferencePicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
    // The file's gAMA value, 0 without one.
    double gamma = 0.0;
};

// Returns true on success, false when libpng refuses the file.
bool decodeReferencePng(const std::string& path, ReferencePicture& picture);
