// The byte-by-byte PNG writer: chunk framing with its CRC-32 and a zlib stream of stored blocks
// with its Adler-32.
#include "tools/files/png_file.h"

#include <algorithm>
#include <cstdio>

#include "platform/pngtex/png_crc.h"

namespace {

const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The largest length that a stored block's 16-bit length field can hold.
const size_t storedBlockBytes = 65535;
const uint32_t adlerModulus = 65521;
// The zlib header of a stream with a 32 KiB window and the fastest compression level.
const uint8_t zlibHeader[2] = {0x78, 0x01};

} // namespace

void putPngBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    // Walks from the top byte down: 512 goes out as 0, 0, 2, 0.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

void putPngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    putPngBigEndian(out, static_cast<uint32_t>(data.size()));
    // An index rather than a pointer, since the inserts below may reallocate out. The checksum
    // starts here and so leaves out the length field.
    const size_t typed = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putPngBigEndian(out, pngCrc32(out.data() + typed, data.size() + 4));
}

void startPng(std::vector<uint8_t>& out, uint32_t width, uint32_t height, int colourType) {
    out.insert(out.end(), signature, signature + 8);
    std::vector<uint8_t> header;
    putPngBigEndian(header, width);
    putPngBigEndian(header, height);
    // Depth 8; deflate, adaptive filters and no interlace are the 0s.
    header.insert(header.end(), {8, static_cast<uint8_t>(colourType), 0, 0, 0});
    putPngChunk(out, "IHDR", header);
}

void finishPng(std::vector<uint8_t>& out, const std::vector<uint8_t>& zlibStream) {
    putPngChunk(out, "IDAT", zlibStream);
    putPngChunk(out, "IEND", {});
}

std::vector<uint8_t> storedZlib(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z(zlibHeader, zlibHeader + 2);
    size_t at = 0;
    // The body runs before the test, so empty input still gets its one final block, of length 0.
    // 70000 bytes make a block of 65535 with flag 0, then one of 4465 with flag 1.
    do {
        const size_t n = std::min(storedBlockBytes, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0); // the last block's flag
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // The length again with its bits inverted, low byte first, as deflate requires after a
        // stored block's length.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % adlerModulus;
        // Takes the a just updated: a single byte 1 gives a = 2 and b = 2, so the checksum is
        // 0x00020002.
        b = (b + a) % adlerModulus;
    }
    // The checksum goes most significant byte first, unlike the block lengths above.
    putPngBigEndian(z, (b << 16) | a);
    return z;
}

bool writePngFile(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first in the test so that it happens even after a short write. It also
    // flushes buffered bytes, so its failure counts as a failed write.
    return std::fclose(file) == 0 && written ? 1 : 0;
}
