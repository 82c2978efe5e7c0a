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

// Reads the next frame into rgb (width * height * 3 bytes, top row first). *got is false at the
// stream's end, where the last frame ended; a cut or malformed frame is a failure.
RenderOutcome readY4mFrameRgb(Y4mInput* input, std::vector<uint8_t>* rgb, bool* got);

// Time of frame index from the stream's start, in microseconds (rounded down).
int64_t y4mFrameTimeUs(const Y4mInput& input, int64_t index);

// Three full-range BT.601 planes (Y, Cb, Cr; width x height each, top row first) as 8-bit RGB.
void yuv444FullToRgb(const uint8_t* planes, int width, int height, uint8_t* rgb);
