// Writes the texel reference of every picture of a folder (the PNG conformance pictures) from
// the libpng loader's decode: tests/pngtex/pngsuite_texels.txt is its output for
// ../shared/pngsuite. Usage: write_texel_sums FOLDER > FILE
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pngtex/core/picture.h"
#include "tests/pngtex/texel_sums.h"

namespace {

// A size limit above every picture of the suite: the texture is the power-of-two size.
const uint32_t noLimit = 1u << 30;

TexelSums sumsOf(const std::filesystem::path& path) {
    TexelSums sums;
    sums.name = path.filename().string();
    for (int v = 0; v < texelSumViewings; ++v) {
        if (texelSumViewingGammas[v][0] == '\0') {
            unsetenv("VIEWING_GAMMA");
        } else {
            setenv("VIEWING_GAMMA", texelSumViewingGammas[v], 1);
        }
        DecodedPicture picture;
        // What the decoder writes on standard error goes to a file of its own meanwhile.
        std::fflush(stderr);
        FILE* caught = std::tmpfile();
        const int saved = dup(fileno(stderr));
        dup2(fileno(caught), fileno(stderr));
        const bool decoded = decodePngFile(path.string().c_str(), noLimit, picture);
        std::fflush(stderr);
        dup2(saved, fileno(stderr));
        close(saved);
        std::string text;
        std::rewind(caught);
        for (int c = std::fgetc(caught); c != EOF; c = std::fgetc(caught)) {
            text += static_cast<char>(c);
        }
        std::fclose(caught);
        if (!decoded) {
            sums.refused = true;
            sums.messages = splitLines(text);
            return sums;
        }
        sums.width = picture.width;
        sums.height = picture.height;
        sums.channels = picture.channels;
        sums.sums[v] =
            texelSum(picture.texWidth, picture.texHeight, picture.channels, picture.texels);
    }
    unsetenv("VIEWING_GAMMA");
    return sums;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write_texel_sums FOLDER\n", stderr);
        return 2;
    }
    std::vector<std::filesystem::path> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (entry.path().extension() == ".png") {
            pictures.push_back(entry.path());
        }
    }
    std::sort(pictures.begin(), pictures.end());
    for (const auto& path : pictures) {
        std::printf("%s\n", formatTexelSums(sumsOf(path)).c_str());
    }
    return 0;
}
