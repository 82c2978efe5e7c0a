// Decoding of one PNG file with libpng into 8-bit RGB or RGBA texels (grey expanded, palette
// indices looked up, 16-bit reduced to the high byte, a tRNS chunk ignored), one row at a time:
// each row, of an interlace pass or of the whole picture, gives the texels that sample it and is
// then dropped; gamma is corrected last. Functions that hold a setjmp keep only plain locals, so
// a longjmp from libpng's error handler skips no destructor.
#include "platform/pngtex/core/picture.h"

#include <png.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

const int signatureBytes = 8;
// Ancillary chunks bigger than this are passed over with a warning.
const png_alloc_size_t maxChunkBytes = 8u * 1024u * 1024u;

void reportError(png_structp png, png_const_charp message) {
    std::fprintf(stderr, "libpng error: %s\n", message);
    png_longjmp(png, 1);
}

void reportWarning(png_structp, png_const_charp message) {
    std::fprintf(stderr, "libpng warning: %s\n", message);
}

struct Reader {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// What libpng delivers per row once the transforms are set.
struct Layout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int fileDepth = 0;
    int fileColourType = 0;
    bool interlaced = false;
    int rowColourType = 0;
    size_t rowBytes = 0;
    double fileGamma = 0.0;
    png_colorp palette = nullptr;
    int paletteSize = 0;
};

void setTransforms(png_structp png, const Layout& layout) {
    if (layout.fileDepth == 16) {
        png_set_strip_16(png);
    }
    if (layout.fileColourType == PNG_COLOR_TYPE_PALETTE) {
        // One index per byte; the colours are looked up here, without the tRNS alpha.
        png_set_packing(png);
    } else if (layout.fileColourType == PNG_COLOR_TYPE_GRAY && layout.fileDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
}

bool readLayout(Reader& reader, Layout& layout) {
    if (setjmp(png_jmpbuf(reader.png))) {
        return false;
    }
    png_init_io(reader.png, reader.file);
    png_set_sig_bytes(reader.png, signatureBytes);
    png_set_user_limits(reader.png, maxPictureSide, maxPictureSide);
    png_set_chunk_malloc_max(reader.png, maxChunkBytes);
    png_read_info(reader.png, reader.info);
    layout.width = png_get_image_width(reader.png, reader.info);
    layout.height = png_get_image_height(reader.png, reader.info);
    if (static_cast<uint64_t>(layout.width) * layout.height > maxPicturePixels) {
        png_error(reader.png, "Image exceeds the picture size limit");
    }
    layout.fileDepth = png_get_bit_depth(reader.png, reader.info);
    layout.fileColourType = png_get_color_type(reader.png, reader.info);
    layout.interlaced = png_get_interlace_type(reader.png, reader.info) != PNG_INTERLACE_NONE;
    if (!png_get_gAMA(reader.png, reader.info, &layout.fileGamma)) {
        layout.fileGamma = 0.0;
    }
    if (layout.fileColourType == PNG_COLOR_TYPE_PALETTE &&
        !png_get_PLTE(reader.png, reader.info, &layout.palette, &layout.paletteSize)) {
        png_error(reader.png, "Missing PLTE before IDAT");
    }
    setTransforms(reader.png, layout);
    png_read_update_info(reader.png, reader.info);
    layout.rowColourType = png_get_color_type(reader.png, reader.info);
    layout.rowBytes = png_get_rowbytes(reader.png, reader.info);
    return true;
}

// Colour type after the transforms -> bytes per delivered pixel and texture channels.
int rowPixelBytes(int rowColourType) {
    switch (rowColourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// One delivered pixel as a texel of `channels` bytes.
void expandPixel(const Layout& layout, const uint8_t* in, uint8_t* out) {
    switch (layout.rowColourType) {
    case PNG_COLOR_TYPE_GRAY:
        out[0] = out[1] = out[2] = in[0];
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        out[0] = out[1] = out[2] = in[0];
        out[3] = in[1];
        break;
    case PNG_COLOR_TYPE_PALETTE: {
        // An index past the palette's end gives black.
        const png_color black = {0, 0, 0};
        const png_color& c = in[0] < layout.paletteSize ? layout.palette[in[0]] : black;
        out[0] = c.red;
        out[1] = c.green;
        out[2] = c.blue;
        break;
    }
    default: {
        const int n = rowPixelBytes(layout.rowColourType);
        for (int i = 0; i < n; ++i) {
            out[i] = in[i];
        }
    }
    }
}

// The rows and columns of the picture that one delivered row set covers: an interlace pass, or
// the whole picture (start 0, shift 0).
struct Pass {
    uint32_t startRow = 0;
    uint32_t startCol = 0;
    int rowShift = 0;
    int colShift = 0;
    uint32_t rows = 0;
    uint32_t cols = 0;
};

Pass passOf(const Layout& layout, int pass) {
    Pass p;
    if (!layout.interlaced) {
        p.rows = layout.height;
        p.cols = layout.width;
        return p;
    }
    p.startRow = PNG_PASS_START_ROW(pass);
    p.startCol = PNG_PASS_START_COL(pass);
    p.rowShift = PNG_PASS_ROW_SHIFT(pass);
    p.colShift = PNG_PASS_COL_SHIFT(pass);
    p.rows = PNG_PASS_ROWS(layout.height, pass);
    p.cols = PNG_PASS_COLS(layout.width, pass);
    return p;
}

// The picture row that texel row t samples.
uint32_t sourceRow(const DecodedPicture& picture, uint32_t t) {
    return static_cast<uint32_t>(static_cast<uint64_t>(t) * picture.height / picture.texHeight);
}

// Fills the texels that sample picture row y from the pixels of pass p that row holds.
// columns[u] is the picture column of texel column u.
void placeRow(const Layout& layout, const Pass& p, uint32_t y, const uint8_t* row,
              const uint32_t* columns, DecodedPicture& picture) {
    const int pixelBytes = rowPixelBytes(layout.rowColourType);
    const int n = picture.channels;
    const uint32_t colMask = (1u << p.colShift) - 1;
    // The first texel row that samples y or a row below it; texel rows sample in order.
    uint32_t t = static_cast<uint32_t>(
        (static_cast<uint64_t>(y) * picture.texHeight + picture.height - 1) / picture.height);
    for (; t < picture.texHeight && sourceRow(picture, t) == y; ++t) {
        uint8_t* out = picture.texels.data() + static_cast<size_t>(t) * picture.texWidth * n;
        for (uint32_t u = 0; u < picture.texWidth; ++u) {
            const uint32_t x = columns[u];
            if (x >= p.startCol && ((x - p.startCol) & colMask) == 0) {
                const size_t at = static_cast<size_t>((x - p.startCol) >> p.colShift) * pixelBytes;
                expandPixel(layout, row + at, out + static_cast<size_t>(u) * n);
            }
        }
    }
}

// Reads every row of every pass into row, placing each as it comes.
bool readRows(Reader& reader, const Layout& layout, uint8_t* row, const uint32_t* columns,
              DecodedPicture& picture) {
    if (setjmp(png_jmpbuf(reader.png))) {
        return false;
    }
    const int passes = layout.interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const Pass p = passOf(layout, pass);
        // libpng passes over a pass that holds no pixel.
        if (p.rows == 0 || p.cols == 0) {
            continue;
        }
        for (uint32_t j = 0; j < p.rows; ++j) {
            png_read_row(reader.png, row, nullptr);
            placeRow(layout, p, p.startRow + (j << p.rowShift), row, columns, picture);
        }
    }
    png_read_end(reader.png, nullptr);
    return true;
}

bool decodeRows(Reader& reader, uint32_t sideLimit, DecodedPicture& picture) {
    Layout layout;
    if (!readLayout(reader, layout)) {
        return false;
    }
    picture.width = layout.width;
    picture.height = layout.height;
    picture.texWidth = textureSide(layout.width, sideLimit);
    picture.texHeight = textureSide(layout.height, sideLimit);
    const int pixelBytes = rowPixelBytes(layout.rowColourType);
    picture.channels = (pixelBytes == 2 || pixelBytes == 4) ? 4 : 3;
    std::vector<uint8_t> row;
    std::vector<uint32_t> columns;
    try {
        row.resize(layout.rowBytes);
        columns.resize(picture.texWidth);
        picture.texels.assign(
            static_cast<size_t>(picture.texWidth) * picture.texHeight * picture.channels, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t u = 0; u < picture.texWidth; ++u) {
        columns[u] =
            static_cast<uint32_t>(static_cast<uint64_t>(u) * picture.width / picture.texWidth);
    }
    if (!readRows(reader, layout, row.data(), columns.data(), picture)) {
        return false;
    }
    picture.fileDepth = layout.fileDepth;
    picture.fileAlphaBits = (layout.fileColourType & PNG_COLOR_MASK_ALPHA) ? layout.fileDepth : 0;
    correctGamma(picture, pictureGammaExponent(layout.fileGamma));
    return true;
}

} // namespace

bool decodePngFile(const char* filename, uint32_t sideLimit, DecodedPicture& picture) {
    if (sideLimit == 0) {
        return false;
    }
    FILE* file = std::fopen(filename, "rb");
    if (file == nullptr) {
        return false;
    }
    png_byte signature[signatureBytes];
    if (std::fread(signature, 1, signatureBytes, file) != signatureBytes ||
        png_sig_cmp(signature, 0, signatureBytes) != 0) {
        std::fclose(file);
        return false;
    }
    Reader reader;
    reader.file = file;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, reportError, reportWarning);
    if (reader.png != nullptr) {
        reader.info = png_create_info_struct(reader.png);
    }
    const int ok = reader.info != nullptr ? decodeRows(reader, sideLimit, picture) : 0;
    png_destroy_read_struct(&reader.png, &reader.info, nullptr);
    std::fclose(file);
    return ok;
}
