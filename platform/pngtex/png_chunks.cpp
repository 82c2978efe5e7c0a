// libpng's reading of a PNG file's chunks, without its decoding: signature, header checks and
// their warnings, chunk lengths, names and checksums, chunk order and the picture size limits.
#include "platform/pngtex/png_chunks.h"

#include <cctype>
#include <cstring>
#include <new>

#include "platform/pngtex/core/picture.h"

namespace {

// Vets a PNG file held whole in memory before an image decoder sees it, writing lines in libpng's
// style to standard error for what it refuses. decodeCheckedPngFile drives the work: it reads the
// file, compares the signature, has the chunks checked, then calls decodeImage between sizePicture
// and finishPicture. The chunk walk moves one offset through the bytes and fills the PngHeader
// that the later steps rely on. Chunks point into the byte vector instead of copying it, so it
// must not change during the walk.
const unsigned char pngSignature[pngSignatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
const uint32_t ihdrBytes = 13;
const uint32_t largestChunkLength = 0x7fffffffu;
// gAMA holds the gamma times this.
const double gammaScale = 100000.0;

uint32_t bigEndian32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// data points into the file's bytes, with the four name bytes just before it and the four checksum
// bytes just after its length bytes; checksumHolds relies on both.
struct Chunk {
    uint32_t length;
    char name[5];
    const unsigned char* data;
};

// PNG marks a critical chunk by a capital first letter: IDAT is critical, gAMA is ancillary.
bool isCritical(const Chunk& chunk) {
    return std::isupper(static_cast<unsigned char>(chunk.name[0])) != 0;
}

// The chunk at offset at, or false (with libpng's message) when the file ends inside it.
bool readChunk(const std::vector<unsigned char>& file, size_t& at, Chunk& chunk) {
    // at never passes the end of the file, so the subtraction cannot wrap. Eight bytes are the
    // length and the name.
    if (file.size() - at < 8) {
        reportPngError("Read Error");
        return false;
    }
    chunk.length = bigEndian32(&file[at]);
    std::memcpy(chunk.name, &file[at + 4], 4);
    chunk.name[4] = '\0';
    if (chunk.length > largestChunkLength) {
        reportPngError("PNG unsigned integer out of range");
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (!std::isalpha(static_cast<unsigned char>(chunk.name[i]))) {
            reportPngError(std::string(chunk.name) + ": invalid chunk type");
            return false;
        }
    }
    // The four extra bytes are the checksum. Comparing with what remains, instead of adding the
    // length to at, keeps a huge claimed length from overflowing.
    if (file.size() - at - 8 < static_cast<size_t>(chunk.length) + 4) {
        reportPngError("Read Error");
        return false;
    }
    chunk.data = &file[at + 8];
    // Moves past length, name, data and checksum: an IHDR of 13 data bytes at offset 8 puts the
    // next chunk at 33. On failure at stays where it was.
    at += 8 + static_cast<size_t>(chunk.length) + 4;
    return true;
}

// The chunk's checksum (over its name and data). A damaged critical chunk is an error, a
// damaged ancillary one a warning, after which the chunk is passed over.
bool checksumHolds(const Chunk& chunk, bool& skip) {
    skip = false;
    const unsigned char* named = chunk.data - 4;
    if (pngCrc32(named, static_cast<size_t>(chunk.length) + 4) ==
        bigEndian32(chunk.data + chunk.length)) {
        return true;
    }
    if (isCritical(chunk)) {
        reportPngError(std::string(chunk.name) + ": CRC error");
        return false;
    }
    reportPngWarning(std::string(chunk.name) + ": CRC error");
    skip = true;
    return true;
}

// libpng's checks of the header fields: a warning for each flaw, then one error.
bool headerValid(const PngHeader& header) {
    bool valid = true;
    auto flaw = [&valid](const char* message) {
        reportPngWarning(message);
        valid = false;
    };
    if (header.width == 0) {
        flaw("Image width is zero in IHDR");
    } else if (header.width > largestChunkLength) {
        flaw("Invalid image width in IHDR");
    } else if (header.width > maxPictureSide) {
        flaw("Image width exceeds user limit in IHDR");
    }
    if (header.height == 0) {
        flaw("Image height is zero in IHDR");
    } else if (header.height > largestChunkLength) {
        flaw("Invalid image height in IHDR");
    } else if (header.height > maxPictureSide) {
        flaw("Image height exceeds user limit in IHDR");
    }
    const int d = header.depth;
    if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16) {
        flaw("Invalid bit depth in IHDR");
    }
    const int c = header.colourType;
    if (c < 0 || c == 1 || c == 5 || c > 6) {
        flaw("Invalid color type in IHDR");
    }
    // Palette indices take at most 8 bits, and the RGB and alpha types at least 8; plain grey may
    // have any of the five depths.
    if ((c == pngColourPalette && d > 8) ||
        ((c == pngColourRgb || c == pngColourGreyAlpha || c == pngColourRgba) && d < 8)) {
        flaw("Invalid color type/bit depth combination in IHDR");
    }
    return valid;
}

bool readHeader(const Chunk& chunk, PngHeader& header, int& interlace, int& compression,
                int& filter) {
    // The length comes first because the fixed offsets below, up to byte 12, are only valid in a
    // chunk of 13 bytes.
    if (chunk.length != ihdrBytes) {
        reportPngError("IHDR: invalid");
        return false;
    }
    header.width = bigEndian32(chunk.data);
    header.height = bigEndian32(chunk.data + 4);
    header.depth = chunk.data[8];
    header.colourType = chunk.data[9];
    compression = chunk.data[10];
    filter = chunk.data[11];
    interlace = chunk.data[12];
    return true;
}

} // namespace

void reportPngError(const std::string& message) {
    std::fprintf(stderr, "libpng error: %s\n", message.c_str());
}

void reportPngWarning(const std::string& message) {
    std::fprintf(stderr, "libpng warning: %s\n", message.c_str());
}

bool hasPngSignature(const std::vector<unsigned char>& bytes) {
    return bytes.size() >= pngSignatureBytes &&
           std::memcmp(bytes.data(), pngSignature, pngSignatureBytes) == 0;
}

// fread returns 0 both at the end of the file and on an error, so ferror tells them apart. On
// failure bytes may hold the part read so far.
bool readWholeFile(FILE* file, std::vector<unsigned char>& bytes) {
    unsigned char buffer[64 * 1024];
    size_t got = 0;
    try {
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return std::ferror(file) == 0;
}

// Expects the signature to have been checked already, since the walk starts right after it.
// Returns true only once an IEND with a good checksum is reached; bytes after it are not looked
// at.
bool checkPngChunks(const std::vector<unsigned char>& file, PngHeader& header) {
    size_t at = pngSignatureBytes;
    Chunk chunk;
    bool skip = false;
    if (!readChunk(file, at, chunk)) {
        return false;
    }
    if (std::strcmp(chunk.name, "IHDR") != 0) {
        reportPngError(std::string(chunk.name) + ": missing IHDR");
        return false;
    }
    int interlace = 0, compression = 0, filter = 0;
    // IHDR is critical, so a bad checksum fails here and skip needs no test.
    if (!readHeader(chunk, header, interlace, compression, filter) || !checksumHolds(chunk, skip)) {
        return false;
    }
    bool valid = headerValid(header);
    if (interlace >= 2) {
        reportPngWarning("Unknown interlace method in IHDR");
        valid = false;
    }
    if (compression != 0) {
        reportPngWarning("Unknown compression method in IHDR");
        valid = false;
    }
    if (filter != 0) {
        reportPngWarning("Unknown filter method in IHDR");
        valid = false;
    }
    if (!valid) {
        reportPngError("Invalid IHDR data");
        return false;
    }
    bool havePalette = false, haveGamma = false;
    // Up to the first image data chunk.
    for (;;) {
        if (!readChunk(file, at, chunk)) {
            return false;
        }
        // The image data's checksums are read with the image, after the limits below.
        if (std::strcmp(chunk.name, "IDAT") == 0) {
            // Leaves the first IDAT in chunk with its checksum unchecked; the second loop starts
            // with that chunk.
            break;
        }
        if (!checksumHolds(chunk, skip)) {
            return false;
        }
        if (skip) {
            // A damaged ancillary chunk, such as a gAMA, is treated as if absent, and a later good
            // one can still be used.
            continue;
        }
        if (std::strcmp(chunk.name, "IEND") == 0) {
            reportPngError("IEND: out of place");
            return false;
        }
        if (std::strcmp(chunk.name, "PLTE") == 0 && !havePalette) {
            havePalette = true;
            // Keeps whole three-byte entries only: 10 bytes of data give 9, or three colours. A
            // later PLTE is ignored.
            header.palette.assign(chunk.data, chunk.data + chunk.length / 3 * 3);
        } else if (std::strcmp(chunk.name, "gAMA") == 0 && !haveGamma && !havePalette &&
                   chunk.length == 4) {
            // Only the first four-byte gAMA ahead of the palette counts; a stored 45455 becomes
            // 0.45455.
            haveGamma = true;
            header.gamma = bigEndian32(chunk.data) / gammaScale;
        }
    }
    // Sides that each pass the header check can still be too large together: 1000000 x 1000000 is
    // far above the limit, while 16384 x 16384 meets it exactly and passes. The product needs 64
    // bits.
    if (static_cast<uint64_t>(header.width) * header.height > maxPicturePixels) {
        reportPngError("Image exceeds the picture size limit");
        return false;
    }
    if (header.colourType == pngColourPalette && !havePalette) {
        reportPngError("Missing PLTE before IDAT");
        return false;
    }
    // The image data and the chunks after it, up to IEND.
    for (;;) {
        // The check comes before the read so that the IDAT left by the first loop is covered too.
        // A file that ends without IEND fails in readChunk.
        if (!checksumHolds(chunk, skip)) {
            return false;
        }
        if (std::strcmp(chunk.name, "IEND") == 0) {
            return true;
        }
        if (!readChunk(file, at, chunk)) {
            return false;
        }
    }
}

bool decodeCheckedPngFile(const char* filename, uint32_t sideLimit, DecodedPicture& picture,
                          PngImageDecoder decodeImage) {
    if (sideLimit == 0) {
        return false;
    }
    FILE* file = std::fopen(filename, "rb");
    if (file == nullptr) {
        return false;
    }
    std::vector<unsigned char> bytes;
    const bool read = readWholeFile(file, bytes);
    std::fclose(file);
    // The signature is tested before the read result, so a file that is not a PNG fails silently,
    // while a PNG that could not be read in full gets an error line.
    if (!hasPngSignature(bytes)) {
        return false;
    }
    if (!read) {
        reportPngError("Read Error");
        return false;
    }
    PngHeader header;
    if (!checkPngChunks(bytes, header)) {
        return false;
    }
    const bool alpha = (header.colourType & pngColourAlphaBit) != 0;
    // The size must be set before decodeImage, which receives the picture to fill. Only an alpha
    // colour type gives four channels.
    sizePicture(picture, header.width, header.height, alpha ? 4 : 3, sideLimit);
    if (!decodeImage(bytes, header, picture)) {
        return false;
    }
    // Runs last because it corrects the gamma of the finished texels. An alpha channel has the
    // same depth as the other components, so header.depth serves for both figures.
    finishPicture(picture, header.depth, alpha ? header.depth : 0, header.gamma);
    return true;
}
