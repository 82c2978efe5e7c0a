// The rules every PNG decoder of the loader shares: the power-of-two texture side, and the gamma
// correction from the file's gamma, the display's and "VIEWING_GAMMA".
#include "platform/pngtex/core/picture.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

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

} // namespace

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
