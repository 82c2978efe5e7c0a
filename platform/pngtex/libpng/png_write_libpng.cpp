// 8-bit RGB PNG files over libpng: the offline renderer's writer, and a reader for checks.
// libpng reports errors by longjmp, so each libpng call sequence runs in a function that holds
// no object with a destructor; messages are kept instead of printed.
#include "platform/pngtex/png_write.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// zlib level 6 is the usual balance; the renderer's frames are mostly flat black and compress
// well at any level.
const int compressionLevel = 6;

// Filled by keepError, which libpng calls with this struct as its error pointer, and read by the
// caller once the jump has landed. An empty message means libpng gave no reason.
struct PngErrors {
    char message[256];
};

// Copies at most 255 characters, because libpng's message may not outlive the jump, then jumps to
// the setjmp of whichever function is running. libpng requires that an error handler never return.
void keepError(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    png_longjmp(png, 1);
}

void dropWarning(png_structp, png_const_charp) {}

// Returns 1 on success; on failure errors->message says why.
bool writeRows(FILE* file, int width, int height, png_bytepp rows, PngErrors* errors) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, errors, keepError, dropWarning);
    if (png == nullptr) {
        std::snprintf(errors->message, sizeof errors->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // png and info both get their values before setjmp and are not changed after it, so they are
    // still valid when an error jumps back here, and the same branch frees them.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, compressionLevel);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Reads the header and sets up the transforms to 8-bit RGB. Returns 1 on success.
bool readHeader(png_structp png, png_infop info, FILE* file, png_uint_32* width,
                png_uint_32* height) {
    // On an error this only returns false; pngReadRgb owns png and info and destroys them.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // Palette and low-depth grey become 8-bit components and a tRNS chunk becomes alpha, which the
    // strip below then removes. The transforms must be set after png_read_info and before
    // png_read_update_info, which works out the new row size.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    // Confirms the transforms gave three bytes per pixel, the size the caller allocates: a width
    // of 5 must give rows of 15 bytes.
    return png_get_rowbytes(png, info) == *width * 3 ? 1 : 0;
}

// Needs its own setjmp, since the jump target set in readHeader died when that function returned.
bool readRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    return true;
}

} // namespace

bool pngWriteRgb(const char* path, int width, int height, const uint8_t* rgb, std::string* error) {
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    PngErrors errors = {{0}};
    int written = writeRows(file, width, height, rows.data(), &errors);
    // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed write.
    // An earlier libpng error keeps its own message.
    if (std::fclose(file) != 0 && written) {
        *error = std::strerror(errno);
        return false;
    }
    if (!written) {
        *error = errors.message;
    }
    return written;
}

// Sets width and height only on success, though rgb may already be resized when the rows fail.
bool pngReadRgb(const char* path, int* width, int* height, std::vector<uint8_t>* rgb,
                std::string* error) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        *error = std::string("cannot read ") + path + ": " + std::strerror(errno);
        return false;
    }
    PngErrors errors = {{0}};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, keepError, dropWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    png_uint_32 w = 0, h = 0;
    int read = info != nullptr && readHeader(png, info, file, &w, &h);
    if (read) {
        rgb->resize(static_cast<size_t>(w) * h * 3);
        // This vector is in no danger from a longjmp, which lands in readRows, below this frame.
        // The row pointers lead into rgb, so rgb must not be resized until the read ends.
        std::vector<png_bytep> rows(h);
        for (png_uint_32 y = 0; y < h; ++y) {
            rows[y] = rgb->data() + static_cast<size_t>(y) * w * 3;
        }
        read = readRows(png, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!read) {
        *error = std::string("cannot read ") + path + ": " +
                 (errors.message[0] != 0 ? errors.message : "not an 8-bit RGB picture");
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}
