// The test track: source signal, WAV writer and lame encoding.
#include "tests/media/fixture_track.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

const double pi = 3.14159265358979323846;
const double amplitude = 12000.0;

// Shifts put the low byte first whatever the host's byte order: 0x1234 in 2 bytes goes out as 34
// 12.
void writeLe(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

} // namespace

bool writeFixtureWav(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t dataBytes = static_cast<uint32_t>(fixtureFrames) * 4;
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36.
    writeLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    writeLe(out, 16, 4);
    writeLe(out, 1, 2); // PCM
    writeLe(out, 2, 2);
    writeLe(out, fixtureRateHz, 4);
    writeLe(out, fixtureRateHz * 4, 4);
    writeLe(out, 4, 2);
    writeLe(out, 16, 2);
    out.write("data", 4);
    writeLe(out, dataBytes, 4);
    for (int64_t frame = 0; frame < fixtureFrames; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            long value = std::lround(fixtureSample(frame, channel));
            // Negative samples keep their two's complement bits: -2 is written as FE FF.
            writeLe(out, static_cast<uint32_t>(static_cast<int16_t>(value)) & 0xffff, 2);
        }
    }
    return static_cast<bool>(out);
}

double fixtureSample(int64_t frame, int channel) {
    double t = static_cast<double>(frame) / fixtureRateHz;
    // The swell stays between 0.5 and 1, so samples never exceed the amplitude of 12000 and fit in
    // 16 bits.
    double swell = 0.75 + 0.25 * std::sin(2.0 * pi * 1.7 * t);
    // Left rises from 500 Hz by 2500 Hz per second; right falls from 3000 Hz.
    double phase = channel == 0 ? 500.0 * t + 1250.0 * t * t : 3000.0 * t - 1250.0 * t * t;
    // The phase counts cycles, so the pitch is its slope: at 0.4 s the left has 500 + 2500 * 0.4 =
    // 1500 Hz, the right 2000 Hz.
    return amplitude * swell * std::sin(2.0 * pi * phase + 0.5);
}

#ifndef _WIN32
// Gives the MP3's path, or an empty string when the WAV can't be written or the lame command
// fails.
std::string makeFixtureTrack(const std::string& dir) {
    std::string wav = dir + "/fixture.wav";
    std::string mp3 = dir + "/fixture.mp3";
    if (!writeFixtureWav(wav)) {
        return "";
    }
    std::string command = "lame --quiet --cbr -b 320 '" + wav + "' '" + mp3 + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 ? mp3 : "";
}
#endif

std::vector<char> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
