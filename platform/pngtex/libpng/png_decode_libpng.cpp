// Decoding of one PNG file with libpng into 8-bit RGB or RGBA texels (grey expanded, palette
// indices looked up, 16-bit reduced to the high byte, a tRNS chunk ignored), one row at a time:
// each row the texture samples, of an interlace pass or of the whole picture, goes to the
// loader's core in texel form and is then dropped; the core corrects the gamma last. Functions that
// hold a setjmp keep only plain locals, so a longjmp from libpng's error handler skips no
// destructor.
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

// Delivered row `row` of pass p in texel form: its p.cols pixels expanded into `texels`.
void expandRow(const Layout& layout, const Pass& p, const uint8_t* row, int channels,
               uint8_t* texels) {
    const size_t pixelBytes = static_cast<size_t>(rowPixelBytes(layout.rowColourType));
    for (uint32_t i = 0; i < p.cols; ++i) {
        expandPixel(layout, row + i * pixelBytes, texels + static_cast<size_t>(i) * channels);
    }
}

// Reads every row of every pass into row, handing each row the texture samples to the core in
// texel form (through texels, one row's room) as it comes.
bool readRows(Reader& reader, const Layout& layout, uint8_t* row, uint8_t* texels,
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
            const uint32_t y = p.startRow + (j << p.rowShift);
            if (pictureRowSampled(picture, y)) {
                expandRow(layout, p, row, picture.channels, texels);
                placePictureRow(picture, y, texels, p.startCol, 1u << p.colShift);
            }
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
    const int pixelBytes = rowPixelBytes(layout.rowColourType);
    sizePicture(picture, layout.width, layout.height, (pixelBytes == 2 || pixelBytes == 4) ? 4 : 3,
                sideLimit);
    std::vector<uint8_t> row;
    std::vector<uint8_t> texels;
    try {
        row.resize(layout.rowBytes);
        texels.resize(static_cast<size_t>(layout.width) * picture.channels);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!makeTexels(picture) || !readRows(reader, layout, row.data(), texels.data(), picture)) {
        return false;
    }
    finishPicture(picture, layout.fileDepth,
                  (layout.fileColourType & PNG_COLOR_MASK_ALPHA) ? layout.fileDepth : 0,
                  layout.fileGamma);
    return true;
}

bool decodeWithLibpng(const char* filename, uint32_t sideLimit, DecodedPicture& picture) {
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

} // namespace

const PngFileDecoder pngFileDecoder = decodeWithLibpng;
