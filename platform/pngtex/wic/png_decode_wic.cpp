// PNG files decoded by the Windows Imaging Component into 8-bit RGB or RGBA texels (grey
// expanded, palette indices looked up, 16-bit reduced to the high byte, a tRNS chunk ignored),
// handed row by row to the loader's core, which samples and gamma-corrects them as for every
// decoder. The chunk structure is checked first (png_chunks.h), in libpng's order and with its
// messages, so that a damaged file is refused with the same lines; WIC then decodes the image
// data.
#include "platform/pngtex/core/picture.h"
#include "platform/pngtex/png_chunks.h"

#include <windows.h>
#include <wincodec.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

template <typename T> void release(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// One row of the frame in its own format, and the format's bits per pixel.
struct NativePixels {
    WICPixelFormatGUID format;
    uint32_t bitsPerPixel = 0;
    uint32_t stride = 0;
    std::vector<uint8_t> bytes;
};

uint32_t bitsOf(const WICPixelFormatGUID& format) {
    struct Known {
        const GUID* format;
        uint32_t bits;
    };
    const Known known[] = {
        {&GUID_WICPixelFormatBlackWhite, 1},  {&GUID_WICPixelFormat2bppGray, 2},
        {&GUID_WICPixelFormat4bppGray, 4},    {&GUID_WICPixelFormat8bppGray, 8},
        {&GUID_WICPixelFormat16bppGray, 16},  {&GUID_WICPixelFormat1bppIndexed, 1},
        {&GUID_WICPixelFormat2bppIndexed, 2}, {&GUID_WICPixelFormat4bppIndexed, 4},
        {&GUID_WICPixelFormat8bppIndexed, 8}, {&GUID_WICPixelFormat24bppBGR, 24},
        {&GUID_WICPixelFormat24bppRGB, 24},   {&GUID_WICPixelFormat32bppBGRA, 32},
        {&GUID_WICPixelFormat32bppBGR, 32},   {&GUID_WICPixelFormat32bppRGBA, 32},
        {&GUID_WICPixelFormat48bppRGB, 48},   {&GUID_WICPixelFormat64bppRGBA, 64},
    };
    for (const Known& k : known) {
        if (IsEqualGUID(format, *k.format)) {
            return k.bits;
        }
    }
    return 0;
}

// The decoder's first frame over the file's bytes, with its format and one row's buffer.
bool openFrame(IWICImagingFactory* factory, std::vector<unsigned char>& file, uint32_t width,
               uint32_t height, IWICStream*& stream, IWICBitmapDecoder*& decoder,
               IWICBitmapFrameDecode*& frame, NativePixels& row) {
    bool ok =
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromMemory(file.data(), static_cast<DWORD>(file.size()))) &&
        SUCCEEDED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &decoder)) &&
        SUCCEEDED(decoder->Initialize(stream, WICDecodeMetadataCacheOnDemand)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetPixelFormat(&row.format));
    UINT w = 0, h = 0;
    ok = ok && SUCCEEDED(frame->GetSize(&w, &h)) && w == width && h == height;
    row.bitsPerPixel = ok ? bitsOf(row.format) : 0;
    if (!ok || row.bitsPerPixel == 0) {
        return false;
    }
    row.stride = static_cast<uint32_t>((static_cast<uint64_t>(width) * row.bitsPerPixel + 7) / 8);
    try {
        row.bytes.resize(row.stride);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool copyRow(IWICBitmapFrameDecode* frame, uint32_t width, uint32_t y, NativePixels& row) {
    const WICRect rect = {0, static_cast<INT>(y), static_cast<INT>(width), 1};
    return SUCCEEDED(frame->CopyPixels(&rect, row.stride, row.stride, row.bytes.data()));
}

// Sample x of a row of bits-wide samples, most significant first.
uint32_t packedSample(const uint8_t* row, uint32_t x, uint32_t bits) {
    const uint32_t bit = x * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

uint16_t word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// One pixel of the native row as 8-bit RGBA (alpha 255 where the format has none).
void nativePixel(const NativePixels& native, const PngHeader& header, const uint8_t* row,
                 uint32_t x, uint8_t rgba[4]) {
    const WICPixelFormatGUID& f = native.format;
    const uint32_t bits = native.bitsPerPixel;
    rgba[3] = 255;
    const bool indexed = IsEqualGUID(f, GUID_WICPixelFormat1bppIndexed) ||
                         IsEqualGUID(f, GUID_WICPixelFormat2bppIndexed) ||
                         IsEqualGUID(f, GUID_WICPixelFormat4bppIndexed) ||
                         IsEqualGUID(f, GUID_WICPixelFormat8bppIndexed);
    if (indexed && header.colourType != pngColourPalette) {
        // Grey with a tRNS chunk, which WIC may give as indices into a grey palette with the
        // transparent entry: the index is the grey sample.
        const uint32_t v = packedSample(row, x, bits);
        const uint8_t grey = static_cast<uint8_t>(v * 255 / ((1u << bits) - 1));
        rgba[0] = rgba[1] = rgba[2] = grey;
        return;
    }
    if (indexed) {
        // The file's own palette; an index past its end gives black.
        const uint32_t index = packedSample(row, x, bits);
        const bool inside = static_cast<size_t>(index) * 3 + 3 <= header.palette.size();
        for (int c = 0; c < 3; ++c) {
            rgba[c] = inside ? header.palette[index * 3 + static_cast<uint32_t>(c)] : 0;
        }
        return;
    }
    if (bits <= 8) {
        // Grey of 1 to 8 bits, scaled to 8 bits as libpng expands it.
        const uint32_t v = packedSample(row, x, bits);
        const uint8_t grey = static_cast<uint8_t>(v * 255 / ((1u << bits) - 1));
        rgba[0] = rgba[1] = rgba[2] = grey;
        return;
    }
    const uint8_t* p = row + static_cast<size_t>(x) * bits / 8;
    if (IsEqualGUID(f, GUID_WICPixelFormat16bppGray)) {
        rgba[0] = rgba[1] = rgba[2] = static_cast<uint8_t>(word(p) >> 8);
    } else if (IsEqualGUID(f, GUID_WICPixelFormat24bppBGR) ||
               IsEqualGUID(f, GUID_WICPixelFormat32bppBGR) ||
               IsEqualGUID(f, GUID_WICPixelFormat32bppBGRA)) {
        rgba[0] = p[2];
        rgba[1] = p[1];
        rgba[2] = p[0];
        rgba[3] = bits == 32 && IsEqualGUID(f, GUID_WICPixelFormat32bppBGRA) ? p[3] : 255;
    } else if (IsEqualGUID(f, GUID_WICPixelFormat24bppRGB) ||
               IsEqualGUID(f, GUID_WICPixelFormat32bppRGBA)) {
        rgba[0] = p[0];
        rgba[1] = p[1];
        rgba[2] = p[2];
        rgba[3] = bits == 32 ? p[3] : 255;
    } else {
        // 48bppRGB and 64bppRGBA: 16-bit samples reduced to their high byte.
        for (uint32_t c = 0; c < bits / 16; ++c) {
            rgba[c] = static_cast<uint8_t>(word(p + 2 * c) >> 8);
        }
    }
}

// The texels as the loader's RGB (colour types without alpha, whatever WIC made of a tRNS
// chunk) or RGBA: each picture row the texture samples is copied out of WIC once, put in texel
// form and handed to the loader's core.
bool sampleTexels(IWICBitmapFrameDecode* frame, NativePixels& row, const PngHeader& header,
                  DecodedPicture& picture) {
    const int n = picture.channels;
    std::vector<uint8_t> texels;
    try {
        texels.resize(static_cast<size_t>(header.width) * n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!makeTexels(picture)) {
        return false;
    }
    for (uint32_t y = 0; y < header.height; ++y) {
        if (!pictureRowSampled(picture, y)) {
            continue;
        }
        if (!copyRow(frame, header.width, y, row)) {
            return false;
        }
        for (uint32_t x = 0; x < header.width; ++x) {
            uint8_t rgba[4];
            nativePixel(row, header, row.bytes.data(), x, rgba);
            std::memcpy(&texels[static_cast<size_t>(x) * n], rgba, static_cast<size_t>(n));
        }
        placePictureRow(picture, y, texels.data());
    }
    return true;
}

// WIC on a COM apartment of this thread, joined or made for the call.
bool decodeWithWic(std::vector<unsigned char>& file, const PngHeader& header,
                   DecodedPicture& picture) {
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    NativePixels row;
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&factory)));
    if (!ok) {
        reportPngError("No image decoder");
    } else if (!openFrame(factory, file, header.width, header.height, stream, decoder, frame,
                          row) ||
               !sampleTexels(frame, row, header, picture)) {
        // The chunks are sound, so the damage lies in the compressed image data.
        reportPngError("IDAT: damaged image data");
        ok = false;
    }
    release(frame);
    release(decoder);
    release(stream);
    release(factory);
    if (SUCCEEDED(apartment)) {
        CoUninitialize();
    }
    return ok ? 1 : 0;
}

bool decodeWithChecks(const char* filename, uint32_t sideLimit, DecodedPicture& picture) {
    return decodeCheckedPngFile(filename, sideLimit, picture, decodeWithWic);
}

} // namespace

const PngFileDecoder pngFileDecoder = decodeWithChecks;
