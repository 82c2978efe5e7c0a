// YUV4MPEG2 frames: the header, and the RGB to full-range BT.601 YCbCr conversion in 16-bit
// fixed point (each row of coefficients sums to 65536 for Y and to 0 for Cb and Cr, so white
// and greys convert exactly).
#include "render/y4m.h"

namespace {

const int64_t frameMarkerBytes = sizeof y4mFrameMarker - 1;

const int32_t yR = 19595, yG = 38470, yB = 7471;       // 0.299, 0.587, 0.114
const int32_t cbR = -11059, cbG = -21709, cbB = 32768; // -0.168736, -0.331264, 0.5
const int32_t crR = 32768, crG = -27439, crB = -5329;  // 0.5, -0.418688, -0.081312
const int32_t fixedHalf = 1 << 15;
const int32_t chromaOffset = 128 << 16;
const int fixedShift = 16;
const uint8_t neutralChroma = 128;

uint8_t clampByte(int32_t fixed) {
    int32_t value = fixed >> fixedShift;
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

} // namespace

std::string y4mHeader(int width, int height, int fps) {
    return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
           std::to_string(fps) + ":1 Ip A1:1 C444 XCOLORRANGE=FULL\n";
}

int64_t y4mFrameBytes(int width, int height) {
    return frameMarkerBytes + 3 * static_cast<int64_t>(width) * height;
}

void rgbaBottomUpToYuv444(const uint8_t* rgba, int width, int height, uint8_t* planes) {
    const size_t planeSize = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint8_t* yPlane = planes;
    uint8_t* cbPlane = planes + planeSize;
    uint8_t* crPlane = planes + 2 * planeSize;
    for (int row = 0; row < height; ++row) {
        const uint8_t* source = rgba + static_cast<size_t>(height - 1 - row) * width * 4;
        const size_t out = static_cast<size_t>(row) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x, source += 4) {
            const int32_t r = source[0], g = source[1], b = source[2];
            if ((r | g | b) == 0) { // most of every frame: the same values, without the sums
                yPlane[out + x] = 0;
                cbPlane[out + x] = crPlane[out + x] = neutralChroma;
                continue;
            }
            yPlane[out + x] = clampByte(yR * r + yG * g + yB * b + fixedHalf);
            cbPlane[out + x] = clampByte(cbR * r + cbG * g + cbB * b + chromaOffset + fixedHalf);
            crPlane[out + x] = clampByte(crR * r + crG * g + crB * b + chromaOffset + fixedHalf);
        }
    }
}
