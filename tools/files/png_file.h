// PNG files put together byte by byte, with no PNG or zlib library: the signature, the header,
// chunks with their checksums and image data as stored (uncompressed) deflate blocks. For the
// programs that write pictures of their own: the card tool and the tests' fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The colour types of the header.
const int pngGrey = 0;
const int pngRgb = 2;
const int pngGreyAlpha = 4;
const int pngRgba = 6;

// Appends v as four bytes, most significant first.
void putPngBigEndian(std::vector<uint8_t>& out, uint32_t v);

// Appends a chunk: its length, type, data and the checksum of type and data.
void putPngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data);

// Appends the signature and the header chunk of an 8-bit picture of width x height in colour
// type colourType, deflate, adaptive filters, not interlaced.
void startPng(std::vector<uint8_t>& out, uint32_t width, uint32_t height, int colourType);

// Appends the image data (a zlib stream) and the end chunk.
void finishPng(std::vector<uint8_t>& out, const std::vector<uint8_t>& zlibStream);

// A zlib stream of raw in stored blocks.
std::vector<uint8_t> storedZlib(const std::vector<uint8_t>& raw);

// Writes bytes to path. Returns true on success.
bool writePngFile(const char* path, const std::vector<uint8_t>& bytes);
