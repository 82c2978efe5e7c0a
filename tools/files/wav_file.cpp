// The byte-by-byte WAV writer: the RIFF header, the format chunk of 16-bit PCM, the data chunk,
// all little-endian.
#include "tools/files/wav_file.h"

#include <fstream>

namespace {

const uint32_t formatChunkBytes = 16;
const uint32_t pcmFormat = 1;
const uint32_t bitsPerSample = 16;
// The bytes of the header after the RIFF size field and before the samples.
const uint32_t headerBytesAfterSize = 36;

void writeLe(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

} // namespace

bool writeWav16(const std::string& path, int channels, uint32_t rateHz,
                const std::vector<int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t frameBytes = static_cast<uint32_t>(channels) * bitsPerSample / 8;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size()) * bitsPerSample / 8;
    out.write("RIFF", 4);
    writeLe(out, headerBytesAfterSize + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    writeLe(out, formatChunkBytes, 4);
    writeLe(out, pcmFormat, 2);
    writeLe(out, static_cast<uint32_t>(channels), 2);
    writeLe(out, rateHz, 4);
    writeLe(out, rateHz * frameBytes, 4);
    writeLe(out, frameBytes, 2);
    writeLe(out, bitsPerSample, 2);
    out.write("data", 4);
    writeLe(out, dataBytes, 4);
    for (int16_t sample : samples) {
        writeLe(out, static_cast<uint16_t>(sample), 2);
    }
    return static_cast<bool>(out);
}
