// Level-0 texels, their checksums and the reference file's lines.
#include "tests/pngtex/texel_sums.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace {

// Turns a decoded picture into the texels a texture of limited power-of-two size would hold, and
// reduces them to one 64-bit sum that fits on a text line. The sampler takes its side lengths from
// the same function that callers can use to check a texture's size. The formatter and the parser
// are two halves of one line format, so a change to the field order in one must be made in the
// other.
const uint64_t fnvOffset = 14695981039346656037ull;
const uint64_t fnvPrime = 1099511628211ull;

uint64_t mix(uint64_t sum, uint8_t byte) {
    return (sum ^ byte) * fnvPrime;
}

// Feeds the low byte first by shifting, so the sum is the same whatever the machine's byte order.
uint64_t mixWord(uint64_t sum, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        sum = mix(sum, static_cast<uint8_t>(word >> (8 * i)));
    }
    return sum;
}

} // namespace

// Side 5 gives 8 under a limit of 64, and 4 under a limit of 4; side 0 gives 1. Testing p against
// limit also ends the doubling before p can wrap to 0.
uint32_t textureSideFor(uint32_t side, uint32_t limit) {
    uint32_t p = 1;
    while (p < side && p < limit) {
        p <<= 1;
    }
    return p < limit ? p : limit;
}

std::vector<uint8_t> levelZeroTexels(const std::vector<uint8_t>& pixels, uint32_t width,
                                     uint32_t height, int channels, uint32_t limit) {
    const uint32_t tw = textureSideFor(width, limit);
    const uint32_t th = textureSideFor(height, limit);
    std::vector<uint8_t> texels;
    texels.reserve(static_cast<size_t>(tw) * th * channels);
    for (uint32_t y = 0; y < th; ++y) {
        // Rounds down, so the row stays below height: with height 5 and th 8, y = 7 gives 35 / 8 =
        // 4. The 64-bit product cannot overflow.
        const uint64_t sy = static_cast<uint64_t>(y) * height / th;
        for (uint32_t x = 0; x < tw; ++x) {
            const uint64_t sx = static_cast<uint64_t>(x) * width / tw;
            const size_t at = static_cast<size_t>((sy * width + sx) * channels);
            texels.insert(texels.end(), pixels.begin() + at, pixels.begin() + at + channels);
        }
    }
    return texels;
}

uint64_t texelSum(uint32_t textureWidth, uint32_t textureHeight, int channels,
                  const std::vector<uint8_t>& texels) {
    uint64_t sum = fnvOffset;
    // The sizes go in first, so equal texel bytes laid out in another shape give another sum.
    sum = mixWord(sum, textureWidth);
    sum = mixWord(sum, textureHeight);
    sum = mixWord(sum, static_cast<uint32_t>(channels));
    for (uint8_t texel : texels) {
        sum = mix(sum, texel);
    }
    return sum;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        // A last line without a line end still counts, while a final line end adds no empty line
        // after it.
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

std::string formatTexelSums(const TexelSums& sums) {
    if (sums.refused) {
        std::string line = sums.name + " refused";
        for (size_t i = 0; i < sums.messages.size(); ++i) {
            line += (i > 0 ? "|" : " ") + sums.messages[i];
        }
        return line;
    }
    char line[256];
    std::snprintf(line, sizeof line, "%s %u %u %d %016" PRIx64 " %016" PRIx64, sums.name.c_str(),
                  sums.width, sums.height, sums.channels, sums.sums[0], sums.sums[1]);
    return line;
}

bool parseTexelSums(const std::string& line, TexelSums& sums) {
    std::istringstream in(line);
    std::string second;
    if (!(in >> sums.name >> second)) {
        return false;
    }
    sums.refused = second == "refused";
    if (sums.refused) {
        std::string rest;
        std::getline(in, rest);
        // Drops the space that separates "refused" from the first message.
        rest = rest.empty() ? rest : rest.substr(1);
        sums.messages.clear();
        size_t from = 0;
        while (from < rest.size()) {
            const size_t bar = rest.find('|', from);
            const size_t end = bar == std::string::npos ? rest.size() : bar;
            sums.messages.push_back(rest.substr(from, end - from));
            from = end + 1;
        }
        return true;
    }
    sums.width = static_cast<uint32_t>(std::stoul(second));
    in >> sums.height >> sums.channels >> std::hex >> sums.sums[0] >> sums.sums[1];
    return static_cast<bool>(in);
}
