// YUV4MPEG2 streams of the show's frames: 4:4:4, full range, one frame per show frame.
#pragma once

#include <cstdint>
#include <string>

// "YUV4MPEG2 W<w> H<h> F<fps>:1 Ip A1:1 C444 XCOLORRANGE=FULL\n".
std::string y4mHeader(int width, int height, int fps);

// What opens every frame of the stream.
inline const char y4mFrameMarker[] = "FRAME\n";

// Bytes of one frame after the stream header: "FRAME\n" and three full planes.
int64_t y4mFrameBytes(int width, int height);

// Converts a frame of 8-bit RGBA, bottom row first (as GL reads it), to the Y, Cb and Cr planes
// of a C444 frame, top row first, BT.601 full range: black is Y 0, white Y 255, grey has
// Cb = Cr = 128. planes holds 3 * width * height bytes.
void rgbaBottomUpToYuv444(const uint8_t* rgba, int width, int height, uint8_t* planes);
