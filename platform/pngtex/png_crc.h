// The CRC-32 that a PNG chunk carries over its name and data: one function for the loader's
// chunk checks and for the project's PNG writers.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 (reflected polynomial 0xedb88320) of length bytes, as a chunk's checksum takes it.
uint32_t pngCrc32(const unsigned char* data, size_t length);
