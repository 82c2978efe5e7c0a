// Reading YUV4MPEG2 streams of any source, for the flash check: 8-bit 4:4:4, 4:2:2, 4:2:0 or
// mono, limited or full range, each frame turned into 8-bit sRGB by BT.601.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "render/outcome.h"

struct Y4mInput {
    FILE* file;
    int width, height;
    int64_t rateNum, rateDen;       // frames per second: rateNum / rateDen
    int chromaShiftX, chromaShiftY; // log2 of the chroma planes' subsampling
    bool mono;                      // Y alone
    bool fullRange;                 // XCOLORRANGE=FULL; limited (16..235) otherwise
    int64_t framesRead;
    std::vector<uint8_t> frame; // the planes of the frame last read
};

// Reads and checks the stream header from file. A failure names what is wrong with it.
RenderOutcome openY4mInput(FILE* file, Y4mInput* input);

// Reads the next frame's planes into input->frame, as the stream holds them. *got is false at
// the stream's end, where the last frame ended; a cut or malformed frame is a failure.
RenderOutcome readY4mFrame(Y4mInput* input, bool* got);

// Whether the stream's frames are three full-range 4:4:4 planes, which the flash check reads
// as they are (checkFlashYuv444Frame).
bool y4mFrameIsYuv444Full(const Y4mInput& input);

// Reads the next frame into rgb (width * height * 3 bytes, top row first). *got is false at the
// stream's end, where the last frame ended; a cut or malformed frame is a failure.
RenderOutcome readY4mFrameRgb(Y4mInput* input, std::vector<uint8_t>* rgb, bool* got);

// Time of frame index from the stream's start, in microseconds (rounded down).
int64_t y4mFrameTimeUs(const Y4mInput& input, int64_t index);

// One BT.601 pixel as 8-bit RGB, from full-range luma (0..255) and chroma centred on 0
// (-128..127), in 16-bit fixed point: 1.402, 0.344136, 0.714136 and 1.772.
inline void ycbcrToRgb(int32_t luma, int32_t cb, int32_t cr, uint8_t* rgb) {
    const int32_t crToR = 91881, cbToG = 22554, crToG = 46802, cbToB = 116130;
    const int fixedShift = 16;
    auto clamp = [](int32_t value) {
        return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    };
    if ((cb | cr) == 0) {
        rgb[0] = rgb[1] = rgb[2] = clamp(luma);
        return;
    }
    const int32_t base = (luma << fixedShift) + (1 << (fixedShift - 1));
    rgb[0] = clamp((base + crToR * cr) >> fixedShift);
    rgb[1] = clamp((base - cbToG * cb - crToG * cr) >> fixedShift);
    rgb[2] = clamp((base + cbToB * cb) >> fixedShift);
}

// Three full-range BT.601 planes (Y, Cb, Cr; width x height each, top row first) as 8-bit RGB.
void yuv444FullToRgb(const uint8_t* planes, int width, int height, uint8_t* rgb);
