// The CRC-32 of PNG chunks, table-driven; the table is made at the first call.
#include "platform/pngtex/png_crc.h"

namespace {

const uint32_t crcPolynomial = 0xedb88320u; // reflected

} // namespace

uint32_t pngCrc32(const unsigned char* data, size_t length) {
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? crcPolynomial ^ (c >> 1) : c >> 1;
            }
            table[n] = c;
        }
        made = true;
    }
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < length; ++i) {
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    }
    return crc ^ 0xffffffffu;
}
