// Writes the fuzzers' seed corpus: small PNG pictures of every colour type (corpus/png) and a
// short MP3 encoded with lame behind the stream fuzzer's 4-byte option header (corpus/mp3).
// Usage: make_fuzz_seeds CORPUS_DIR
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/png_fixtures.h"
#include "tools/files/wav_file.h"

namespace {

// Builds small synthetic inputs in memory and writes them under the directory given on the command
// line. The pictures are filled with an arithmetic pattern, adjusted in places and handed to the
// fixture writer. Once they have all succeeded, a sine tone goes to a WAV file, through the lame
// command and back in as bytes, which are written three times behind different headers. The two
// subdirectories are not created here.
const double pi = 3.14159265358979323846;
const int toneRateHz = 22050;
const int toneFrames = 2205; // 0.1 s

int samplesPerPixel(FixtureColour colour) {
    switch (colour) {
    case fixtureGrey:
    case fixturePalette:
        return 1;
    case fixtureGreyAlpha:
        return 2;
    case fixtureRgb:
        return 3;
    default:
        return 4;
    }
}

FixturePicture pattern(uint32_t width, uint32_t height, FixtureColour colour, int depth) {
    FixturePicture picture;
    picture.width = width;
    picture.height = height;
    picture.colour = colour;
    picture.depth = depth;
    const size_t count = static_cast<size_t>(width) * height * samplesPerPixel(colour);
    for (size_t i = 0; i < count; ++i) {
        // The modulus keeps each sample within the bit depth: at depth 4 the first values are 11,
        // 0 and 5, and at depth 1 they alternate between 1 and 0.
        picture.samples.push_back(static_cast<uint16_t>((i * 37 + 11) % (1u << depth)));
    }
    return picture;
}

bool writePngSeeds(const std::string& dir) {
    std::vector<FixturePicture> pictures = {
        pattern(5, 3, fixtureGrey, 1),      pattern(4, 4, fixtureGrey, 16),
        pattern(3, 2, fixtureGreyAlpha, 8), pattern(6, 5, fixturePalette, 4),
        pattern(7, 3, fixtureRgb, 8),       pattern(2, 2, fixtureRgba, 16),
        pattern(9, 9, fixtureRgba, 8),
    };
    // The indices 3, 4 and 6 rely on the order of the list above. The palette is five RGB triples.
    pictures[3].palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    for (uint16_t& index : pictures[3].samples) {
        index %= 5; // within the five palette entries
    }
    // Covers the first two entries only; PNG takes palette entries without an alpha value as
    // opaque.
    pictures[3].paletteAlpha = {0, 128};
    pictures[4].gamma = 0.6;
    pictures[6].interlaced = true;
    bool ok = true;
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The write stands before ok so that a failed picture does not keep the later ones from
        // being written.
        ok = writeFixturePng(dir + "/seed" + std::to_string(i) + ".png", pictures[i]) && ok;
    }
    return ok;
}

// Lowest byte first: 1000 in three bytes becomes e8 03 00.
void writeLe(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

bool writeToneWav(const std::string& path) {
    std::vector<int16_t> samples;
    for (int frame = 0; frame < toneFrames; ++frame) {
        double value = 9000.0 * std::sin(2.0 * pi * 660.0 * frame / toneRateHz);
        samples.push_back(static_cast<int16_t>(std::lround(value)));
    }
    return writeWav16(path, 1, toneRateHz, samples);
}

// The option header of the stream fuzzer: options byte, then a 24-bit seek frame.
bool writeMp3Seed(const std::string& path, const std::vector<char>& mp3, int options,
                  uint32_t seekFrame) {
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(options));
    writeLe(out, seekFrame, 3);
    out.write(mp3.data(), static_cast<std::streamsize>(mp3.size()));
    return static_cast<bool>(out);
}

bool writeMp3Seeds(const std::string& dir) {
    const std::string wav = dir + "/tone.wav";
    const std::string mp3 = dir + "/tone.mp3";
    const std::string command = "lame --quiet -b 32 '" + wav + "' '" + mp3 + "'";
    if (!writeToneWav(wav) || std::system(command.c_str()) != 0) {
        return false;
    }
    std::ifstream in(mp3, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both files are only steps on the way and would otherwise stay among the seeds.
    std::remove(wav.c_str());
    std::remove(mp3.c_str());
    // The tone has 2205 frames, so 1000 and 1500 lie inside it and 900000 far past its end. An
    // empty encoding writes no seed.
    return !bytes.empty() && writeMp3Seed(dir + "/plain.bin", bytes, 0, 1000) &&
           writeMp3Seed(dir + "/accurate.bin", bytes, 1, 1500) &&
           writeMp3Seed(dir + "/past-end.bin", bytes, 1, 900000);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds CORPUS_DIR\n");
        return 2;
    }
    const std::string corpus = argv[1];
    if (!writePngSeeds(corpus + "/png") || !writeMp3Seeds(corpus + "/mp3")) {
        std::fprintf(stderr, "make_fuzz_seeds: could not write the seeds\n");
        return 1;
    }
    return 0;
}
