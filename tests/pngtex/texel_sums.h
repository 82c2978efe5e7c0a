// Checksums of the level-0 texels that the loader makes of a picture: the reference that a
// loader on another platform is held to, written by the Linux build from its libpng decode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The VIEWING_GAMMA values the reference is taken at: unset (""), and one that corrects every
// picture.
const char* const texelSumViewingGammas[] = {"", "1.6"};
const int texelSumViewings = 2;

// One picture of the reference file: refused (x pictures) with the lines the loader wrote on
// standard error, or its size, texture channels and a sum per viewing gamma.
struct TexelSums {
    std::string name;
    bool refused = false;
    std::vector<std::string> messages;
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;
    uint64_t sums[texelSumViewings] = {};
};

// The level-0 texels of a width x height picture point-sampled to the texture's power-of-two
// size (every side at most limit), as the loader uploads them.
std::vector<uint8_t> levelZeroTexels(const std::vector<uint8_t>& pixels, uint32_t width,
                                     uint32_t height, int channels, uint32_t limit);

// FNV-1a over the texture's side lengths, channels and texels.
uint64_t texelSum(uint32_t textureWidth, uint32_t textureHeight, int channels,
                  const std::vector<uint8_t>& texels);

// One line per picture: "name refused line|line..." or "name width height channels sum sum",
// sums in hex.
std::string formatTexelSums(const TexelSums& sums);
bool parseTexelSums(const std::string& line, TexelSums& sums);

// The lines of a stretch of standard error, without their line ends.
std::vector<std::string> splitLines(const std::string& text);

// The smallest power of two not below side, at most limit.
uint32_t textureSideFor(uint32_t side, uint32_t limit);
