// The rules every PNG decoder of the loader shares: the power-of-two texture side, the point
// sampling of the picture's rows into texels, and the gamma correction from the file's gamma,
// the display's and "VIEWING_GAMMA".
#include "platform/pngtex/core/picture.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Without a gamma chunk a picture is taken to be encoded for a display of gamma 2.2.
const double defaultFileGamma = 1.0 / 2.2;
const double displayGamma = 2.2;
// No correction while file gamma x display gamma lies within this distance of 1 (inclusive).
const double gammaTolerance = 0.05;

// The number in "VIEWING_GAMMA", or 0 when it is unset or not a positive finite number.
double viewingGamma() {
    const char* text = std::getenv("VIEWING_GAMMA");
    if (text == nullptr) {
        return 0.0;
    }
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text) {
        return 0.0;
    }
    while (std::isspace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    if (*end != '\0' || !std::isfinite(v) || v <= 0.0) {
        return 0.0;
    }
    return v;
}

// The picture row that texel row t shows.
uint32_t sourceRow(const DecodedPicture& picture, uint32_t t) {
    return static_cast<uint32_t>(static_cast<uint64_t>(t) * picture.height / picture.texHeight);
}

// The first texel row that shows picture row y or a row below it; texel rows show rows in order.
uint32_t firstTexelRow(const DecodedPicture& picture, uint32_t y) {
    return static_cast<uint32_t>(
        (static_cast<uint64_t>(y) * picture.texHeight + picture.height - 1) / picture.height);
}

} // namespace

bool decodePngFile(const char* filename, uint32_t sideLimit, DecodedPicture& picture) {
    return pngFileDecoder(filename, sideLimit, picture);
}

void sizePicture(DecodedPicture& picture, uint32_t width, uint32_t height, int channels,
                 uint32_t sideLimit) {
    picture.width = width;
    picture.height = height;
    picture.texWidth = textureSide(width, sideLimit);
    picture.texHeight = textureSide(height, sideLimit);
    picture.channels = channels;
}

bool makeTexels(DecodedPicture& picture) {
    try {
        picture.texels.assign(
            static_cast<size_t>(picture.texWidth) * picture.texHeight * picture.channels, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool pictureRowSampled(const DecodedPicture& picture, uint32_t y) {
    const uint32_t t = firstTexelRow(picture, y);
    return t < picture.texHeight && sourceRow(picture, t) == y;
}

void placePictureRow(DecodedPicture& picture, uint32_t y, const uint8_t* pixels,
                     uint32_t firstColumn, uint32_t columnStep) {
    const size_t n = static_cast<size_t>(picture.channels);
    const uint32_t step = columnStep == 0 ? 1 : columnStep;
    const uint32_t stepMask = step - 1;
    for (uint32_t t = firstTexelRow(picture, y);
         t < picture.texHeight && sourceRow(picture, t) == y; ++t) {
        uint8_t* out = picture.texels.data() + static_cast<size_t>(t) * picture.texWidth * n;
        for (uint32_t u = 0; u < picture.texWidth; ++u) {
            const uint32_t x =
                static_cast<uint32_t>(static_cast<uint64_t>(u) * picture.width / picture.texWidth);
            if (x >= firstColumn && ((x - firstColumn) & stepMask) == 0) {
                std::memcpy(out + u * n, pixels + ((x - firstColumn) / step) * n, n);
            }
        }
    }
}

bool sampleWholePicture(DecodedPicture& picture, const uint8_t* pixels) {
    if (!makeTexels(picture)) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(picture.width) * picture.channels;
    for (uint32_t y = 0; y < picture.height; ++y) {
        if (pictureRowSampled(picture, y)) {
            placePictureRow(picture, y, pixels + y * rowBytes);
        }
    }
    return true;
}

void finishPicture(DecodedPicture& picture, int fileDepth, int fileAlphaBits, double fileGamma) {
    picture.fileDepth = fileDepth;
    picture.fileAlphaBits = fileAlphaBits;
    correctGamma(picture, pictureGammaExponent(fileGamma));
}

uint32_t textureSide(uint32_t side, uint32_t limit) {
    uint32_t p = 1;
    while (p < side && p < limit) {
        p <<= 1;
    }
    return p < limit ? p : limit;
}

double pictureGammaExponent(double fileGamma) {
    const double file =
        (std::isfinite(fileGamma) && fileGamma > 0.0) ? fileGamma : defaultFileGamma;
    const double viewing = viewingGamma();
    const double display = viewing > 0.0 ? displayGamma / viewing : displayGamma;
    const double product = file * display;
    if (std::fabs(product - 1.0) <= gammaTolerance) {
        return 1.0;
    }
    return 1.0 / product;
}

void correctGamma(DecodedPicture& picture, double exponent) {
    if (exponent == 1.0) {
        return;
    }
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        table[v] = static_cast<uint8_t>(std::floor(255.0 * std::pow(v / 255.0, exponent) + 0.5));
    }
    const size_t count = picture.texels.size();
    for (size_t i = 0; i < count; ++i) {
        // Alpha, the fourth byte of an RGBA pixel, is linear and stays as it is.
        if (picture.channels == 4 && i % 4 == 3) {
            continue;
        }
        picture.texels[i] = table[picture.texels[i]];
    }
}
