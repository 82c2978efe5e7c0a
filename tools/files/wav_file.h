// WAV files of 16-bit PCM put together byte by byte: for the programs that write sound of their
// own, the track tool and the fuzzers' seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes samples (frames of channels interleaved values) at rateHz as a 16-bit PCM WAV file.
// Returns true on success.
bool writeWav16(const std::string& path, int channels, uint32_t rateHz,
                const std::vector<int16_t>& samples);
