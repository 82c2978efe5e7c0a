// PNG files decoded by stb_image into 8-bit RGB or RGBA texels (grey expanded, palette indices
// looked up, 16-bit reduced to the high byte, a tRNS chunk ignored) and handed to the loader's
// core, which samples them to the texture's size and corrects their gamma. The chunk structure is
// checked first (png_chunks.h), so that a damaged file is refused with libpng's lines; stb_image
// then decodes the image data of a copy that holds what libpng would use of it: the palette
// filled to 256 entries with black, no tRNS. Unlike the libpng decoder, the whole picture is
// decoded before it is sampled, so memory follows the picture, not the texture.
#include "platform/pngtex/core/picture.h"
#include "platform/pngtex/png_chunks.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "stb_image.h"

namespace {

const size_t chunkFrameBytes = 12; // length, name, checksum
const size_t fullPaletteEntries = 256;

uint32_t bigEndian32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(v >> shift));
    }
}

void putChunk(std::vector<unsigned char>& out, const char* name,
              const std::vector<unsigned char>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    const size_t named = out.size();
    out.insert(out.end(), name, name + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, pngCrc32(out.data() + named, data.size() + 4));
}

// The file as stb_image is to decode it: every chunk as it stands but PLTE, which becomes the
// header's palette filled with black to 256 entries (an index past the file's palette gives
// black), and tRNS, which is left out. The chunks have been checked whole before.
bool decodableCopy(const std::vector<unsigned char>& file, const PngHeader& header,
                   std::vector<unsigned char>& copy) {
    try {
        copy.assign(file.begin(), file.begin() + pngSignatureBytes);
        size_t at = pngSignatureBytes;
        bool paletteDone = false;
        while (file.size() - at >= chunkFrameBytes) {
            const size_t length = bigEndian32(&file[at]);
            const size_t whole = chunkFrameBytes + length;
            const char* name = reinterpret_cast<const char*>(&file[at + 4]);
            if (std::memcmp(name, "PLTE", 4) == 0) {
                if (!paletteDone) {
                    std::vector<unsigned char> palette = header.palette;
                    palette.resize(fullPaletteEntries * 3, 0);
                    putChunk(copy, "PLTE", palette);
                    paletteDone = true;
                }
            } else if (std::memcmp(name, "tRNS", 4) != 0) {
                copy.insert(copy.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(at + whole));
            }
            if (std::memcmp(name, "IEND", 4) == 0) {
                break;
            }
            at += whole;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool decodeWithStb(std::vector<unsigned char>& file, const PngHeader& header,
                   DecodedPicture& picture) {
    std::vector<unsigned char> copy;
    if (!decodableCopy(file, header, copy)) {
        reportPngError("Out of memory");
        return false;
    }
    int width = 0, height = 0, stored = 0;
    unsigned char* pixels = stbi_load_from_memory(copy.data(), static_cast<int>(copy.size()),
                                                  &width, &height, &stored, picture.channels);
    if (pixels == nullptr || static_cast<uint32_t>(width) != header.width ||
        static_cast<uint32_t>(height) != header.height) {
        const char* reason = stbi_failure_reason();
        // The chunks are sound, so the damage lies in the compressed image data.
        reportPngError(reason != nullptr && std::strcmp(reason, "outofmem") == 0
                           ? "Out of memory"
                           : "IDAT: damaged image data");
        stbi_image_free(pixels);
        return false;
    }
    copy = std::vector<unsigned char>();
    const bool sampled = sampleWholePicture(picture, pixels);
    stbi_image_free(pixels);
    if (!sampled) {
        reportPngError("Out of memory");
    }
    return sampled ? 1 : 0;
}

bool decodeWithChecks(const char* filename, uint32_t sideLimit, DecodedPicture& picture) {
    return decodeCheckedPngFile(filename, sideLimit, picture, decodeWithStb);
}

} // namespace

const PngFileDecoder pngFileDecoder = decodeWithChecks;
