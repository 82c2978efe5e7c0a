// Fuzzes the PNG loader's decoding: every input is a file's whole content, read through the
// loader's own file path (an in-memory file), decoded, gamma corrected and checked for a
// consistent picture.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/pngtex/core/picture.h"

namespace {

int memoryFile = -1;
std::string memoryPath;

bool writeInput(const uint8_t* data, size_t size) {
    if (memoryFile < 0) {
        memoryFile = memfd_create("png-input", 0);
        if (memoryFile < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        memoryPath = "/proc/self/fd/" + std::to_string(memoryFile);
    }
    if (ftruncate(memoryFile, 0) != 0) {
        return false;
    }
    size_t written = 0;
    while (written < size) {
        ssize_t n = pwrite(memoryFile, data + written, size - written, static_cast<off_t>(written));
        if (n <= 0) {
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

// The texture side the fuzzer decodes into: small, so that every input costs little memory
// whatever size it claims.
const uint32_t fuzzSideLimit = 256;

// A decoded picture must be exactly what its size, texture size and channel count say.
void checkPicture(const DecodedPicture& picture) {
    const size_t expected = static_cast<size_t>(picture.texWidth) * picture.texHeight *
                            static_cast<size_t>(picture.channels);
    if ((picture.channels != 3 && picture.channels != 4) || picture.width == 0 ||
        picture.height == 0 ||
        picture.width * static_cast<uint64_t>(picture.height) > maxPicturePixels ||
        picture.texWidth != textureSide(picture.width, fuzzSideLimit) ||
        picture.texHeight != textureSide(picture.height, fuzzSideLimit) ||
        picture.texels.size() != expected) {
        std::fprintf(stderr, "inconsistent picture: %ux%u as %ux%u x%d, %zu bytes\n", picture.width,
                     picture.height, picture.texWidth, picture.texHeight, picture.channels,
                     picture.texels.size());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeInput(data, size)) {
        return 0;
    }
    DecodedPicture picture;
    if (decodePngFile(memoryPath.c_str(), fuzzSideLimit, picture)) {
        checkPicture(picture);
    }
    return 0;
}
