// 8-bit RGB PNG files for the offline renderer: writing its pictures, and reading them back
// for the checks that compare what it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes width x height pixels of 8-bit RGB, top row first, to path as an RGB PNG with no
// colour-space chunks. Returns true on success; false with the reason (without the path) in *error
// otherwise; the file may then be partly written, so callers write to a temporary name.
bool pngWriteRgb(const char* path, int width, int height, const uint8_t* rgb, std::string* error);

// Reads any PNG as 8-bit RGB, top row first (alpha dropped, grey and palette expanded, 16-bit
// reduced). Returns true on success; false with a one-line reason in *error otherwise.
bool pngReadRgb(const char* path, int* width, int* height, std::vector<uint8_t>* rgb,
                std::string* error);
