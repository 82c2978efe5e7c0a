// Test support for the PNG-to-texture loader: a PNG writer over libpng for fixtures made to
// order, a byte-by-byte file for pictures that claim more than they hold, and libpng's own
// decode to 8-bit samples. Functions that hold a setjmp keep only plain locals.
#include "tests/support/png_fixtures.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "tools/files/png_file.h"

namespace {

// Indexed by FixtureColour, as fixtureSamples is, so the entries of both tables must stay in the
// order of that enum.
const int fixtureColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                  PNG_COLOR_TYPE_PALETTE, PNG_COLOR_TYPE_RGB,
                                  PNG_COLOR_TYPE_RGB_ALPHA};
// Samples per pixel. A palette picture has one, the index, although its colours have three parts.
const int fixtureSamples[] = {1, 2, 1, 3, 4};

// Replaces libpng's default handler, which prints warnings to stderr. Errors keep the default
// handling, which jumps back to the setjmp.
void quietWarning(png_structp, png_const_charp) {}

// Rounds the bits of a row up to whole bytes, as PNG starts each row on a byte. Five 1-bit grey
// pixels take (5 + 7) / 8 = 1 byte; three 16-bit RGB pixels take (144 + 7) / 8 = 18.
size_t rowBytesOf(const FixturePicture& picture) {
    const size_t perRow = static_cast<size_t>(picture.width) * fixtureSamples[picture.colour];
    return (perRow * picture.depth + 7) / 8;
}

// Row bytes as the file stores them: samples packed most significant bits first, 16-bit
// samples big-endian.
std::vector<uint8_t> packRows(const FixturePicture& picture) {
    const size_t perRow = static_cast<size_t>(picture.width) * fixtureSamples[picture.colour];
    const size_t rowBytes = rowBytesOf(picture);
    // Must start as zeros, since samples below 8 bits are ORed into bytes they share.
    std::vector<uint8_t> bytes(rowBytes * picture.height, 0);
    for (uint32_t y = 0; y < picture.height; ++y) {
        uint8_t* row = bytes.data() + y * rowBytes;
        for (size_t i = 0; i < perRow; ++i) {
            const unsigned v = picture.samples[y * perRow + i];
            if (picture.depth == 16) {
                row[2 * i] = static_cast<uint8_t>(v >> 8);
                row[2 * i + 1] = static_cast<uint8_t>(v);
            } else {
                const size_t bit = i * picture.depth;
                // The shift puts the earliest sample in the highest bits. At depth 2, sample 5
                // starts at bit 10, so it goes into byte 1 shifted left by 8 - 2 - 2 = 4. At depth
                // 8 the shift is 0. A value of 2^depth or more would spill into its neighbour's
                // bits.
                row[bit / 8] |= static_cast<uint8_t>(v << (8 - picture.depth - bit % 8));
            }
        }
    }
    return bytes;
}

// The header and palette chunks of picture.
void writeHeader(png_structp png, png_infop info, const FixturePicture& picture) {
    png_set_IHDR(png, info, picture.width, picture.height, picture.depth,
                 fixtureColourTypes[picture.colour],
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette goes in after the IHDR values, because libpng checks it against the colour type
    // set there.
    if (picture.colour == fixturePalette) {
        png_color colours[256];
        const int count = static_cast<int>(picture.palette.size() / 3);
        for (int i = 0; i < count && i < 256; ++i) {
            colours[i].red = picture.palette[3 * i];
            colours[i].green = picture.palette[3 * i + 1];
            colours[i].blue = picture.palette[3 * i + 2];
        }
        png_set_PLTE(png, info, colours, count);
        if (!picture.paletteAlpha.empty()) {
            png_set_tRNS(png, info, picture.paletteAlpha.data(),
                         static_cast<int>(picture.paletteAlpha.size()), nullptr);
        }
    }
    if (picture.gamma > 0.0) {
        png_set_gAMA(png, info, picture.gamma);
    }
}

// Where the rows come from: fill(y, bytes) puts row y into bytes as the file stores it.
struct RowSource {
    // Borrowed, not owned: the function must outlive the write. An interlaced picture asks for
    // each row once per pass, so the same y has to give the same bytes each time.
    const std::function<void(uint32_t, uint8_t*)>* fill = nullptr;
    // One row's buffer, set by writeFromSource and used again for each row. It still holds the
    // previous row when fill is called, so fill has to write every byte it wants changed.
    uint8_t* bytes = nullptr;
    // Rows that repeat the one above then compress to almost nothing, and fast.
    bool fast = false;
};

// Writes the whole file from header to end chunk. Any libpng error on the way lands in the setjmp
// branch and gives false. The jump skips destructors, so objects that own memory stay in the
// caller.
bool writeEachRow(png_structp png, png_infop info, FILE* file, const FixturePicture& picture,
                  const RowSource& source) {
    // Has to come before the other libpng calls here, as an error in one of them jumps to this
    // point.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    if (source.fast) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_level(png, Z_BEST_SPEED);
    }
    writeHeader(png, info, picture);
    // Writes out what writeHeader stored in info, so the header, palette and gamma must be set by
    // now. The interlace handling is asked for after it and before the first row.
    png_write_info(png, info);
    // An interlaced picture is written whole once per pass.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < picture.height; ++y) {
            (*source.fill)(y, source.bytes);
            // libpng takes full-width rows in each pass and picks out the pixels that belong to
            // it, so the loop needs no Adam7 arithmetic.
            png_write_row(png, source.bytes);
        }
    }
    png_write_end(png, nullptr);
    return true;
}

// Owns the row buffer, the file and the libpng structs around writeEachRow, so they are released
// here even after an error jump. A failed write leaves the partial file at path.
bool writeFromSource(const std::string& path, const FixturePicture& picture, RowSource& source) {
    std::vector<uint8_t> bytes(rowBytesOf(picture), 0);
    source.bytes = bytes.data();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const int ok = info ? writeEachRow(png, info, file, picture, source) : 0;
    // Accepts null structs, so a failed creation needs no branch of its own.
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so a full disk may show only here; a failed close
    // therefore counts as a failed write.
    return std::fclose(file) == 0 ? ok : 0;
}

// Reads the whole picture into rows that belong to the libpng structs. They stay valid until those
// are destroyed, so copyReference has to run before that.
bool readReference(png_structp png, png_infop info, FILE* file) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_read_png(png, info,
                 PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_GRAY_TO_RGB,
                 nullptr);
    return true;
}

void copyReference(png_structp png, png_infop info, bool storedAlpha, ReferencePicture& picture) {
    picture.width = png_get_image_width(png, info);
    picture.height = png_get_image_height(png, info);
    const int delivered = png_get_channels(png, info);
    picture.channels = storedAlpha ? 4 : 3;
    png_bytepp rows = png_get_rows(png, info);
    picture.pixels.clear();
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            // Steps by the channels libpng delivered but copies only those to be kept. An RGB file
            // with a tRNS chunk arrives as 4 bytes per pixel: the step is 4, the copy 3, and the
            // expanded alpha is left behind.
            const png_bytep pixel = rows[y] + x * delivered;
            picture.pixels.insert(picture.pixels.end(), pixel, pixel + picture.channels);
        }
    }
    if (!png_get_gAMA(png, info, &picture.gamma)) {
        picture.gamma = 0.0;
    }
}

} // namespace

bool writeFixturePng(const std::string& path, const FixturePicture& picture) {
    const std::vector<uint8_t> packed = packRows(picture);
    const size_t rowBytes = rowBytesOf(picture);
    // Holds packed and rowBytes by reference, and source keeps only a pointer to it; all of them
    // live until writeFromSource returns.
    const std::function<void(uint32_t, uint8_t*)> copy = [&](uint32_t y, uint8_t* bytes) {
        std::copy(packed.begin() + y * rowBytes, packed.begin() + (y + 1) * rowBytes, bytes);
    };
    RowSource source;
    source.fill = &copy;
    return writeFromSource(path, picture, source);
}

bool writeRowByRowPng(const std::string& path, const FixturePicture& picture,
                      const std::function<void(uint32_t y, uint8_t* bytes)>& row) {
    RowSource source;
    source.fill = &row;
    // The up filter stores each byte's difference from the row above, so a repeated row becomes
    // zeros, which even the fastest compression level shrinks well.
    source.fast = true;
    return writeFromSource(path, picture, source);
}

bool writeCardPicture(const std::string& path, const uint8_t topColour[3],
                      const uint8_t bottomColour[3]) {
    const uint32_t cardSide = 64;
    FixturePicture card;
    card.width = card.height = cardSide;
    card.colour = fixtureRgb;
    card.depth = 8;
    for (uint32_t y = 0; y < cardSide; ++y) {
        // Rows 0 to 31 take topColour, rows 32 to 63 bottomColour.
        const uint8_t* colour = y < cardSide / 2 ? topColour : bottomColour;
        for (uint32_t x = 0; x < cardSide; ++x) {
            card.samples.insert(card.samples.end(), colour, colour + 3);
        }
    }
    return writeFixturePng(path, card);
}

bool writeClaimingPng(const std::string& path, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    startPng(out, width, height, pngRgba);
    // One filter byte and a short run of pixels: far less than the header promises.
    finishPng(out, storedZlib(std::vector<uint8_t>(1 + 64, 0)));
    return writePngFile(path.c_str(), out);
}

// Reads the stored colour type first, then lets libpng decode from the start. The picture is left
// as it was when the decode fails.
bool decodeReferencePng(const std::string& path, ReferencePicture& picture) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The colour type as stored, from the header (the info record holds the expanded one): only
    // a stored alpha channel counts, the alpha that tRNS expands into is dropped.
    const long colourTypeOffset = 25;
    uint8_t stored[colourTypeOffset + 1] = {};
    const bool storedAlpha = std::fread(stored, 1, sizeof stored, file) == sizeof stored &&
                             (stored[colourTypeOffset] & PNG_COLOR_MASK_ALPHA) != 0;
    // libpng expects the signature first, so the file goes back to its start after the peek.
    std::rewind(file);
    const int ok = info ? readReference(png, info, file) : 0;
    if (ok) {
        copyReference(png, info, storedAlpha, picture);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}
