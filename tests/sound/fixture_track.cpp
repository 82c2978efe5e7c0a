// The test track: source signal, WAV writer and lame encoding.
#include "tests/sound/fixture_track.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tools/files/wav_file.h"

namespace {

// Computes the test signal from a formula, so that fixtureSample both fills the WAV and serves as
// the reference in rmsAgainstSource. The encoded track comes either from running lame on that WAV
// or from a file named in the environment. Failures are returned as false or as an empty string or
// vector, so callers have to check.
const double pi = 3.14159265358979323846;
// The swell peaks at 1, so samples stay within 12000 either way and fit in 16 bits.
const double amplitude = 12000.0;

} // namespace

bool writeFixtureWav(const std::string& path) {
    const int channels = 2;
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(fixtureFrames) * channels);
    for (int64_t frame = 0; frame < fixtureFrames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            samples.push_back(static_cast<int16_t>(std::lround(fixtureSample(frame, channel))));
        }
    }
    return writeWav16(path, channels, fixtureRateHz, samples);
}

// The phase counts cycles and its slope is the frequency: 500 t + 1250 t² gives 500 + 2500 t, so
// left reaches 3000 Hz after one second while right falls to 500 Hz.
double fixtureSample(int64_t frame, int channel) {
    double t = static_cast<double>(frame) / fixtureRateHz;
    double swell = 0.75 + 0.25 * std::sin(2.0 * pi * 1.7 * t);
    // Left rises from 500 Hz by 2500 Hz per second; right falls from 3000 Hz.
    double phase = channel == 0 ? 500.0 * t + 1250.0 * t * t : 3000.0 * t - 1250.0 * t * t;
    return amplitude * swell * std::sin(2.0 * pi * phase + 0.5);
}

#ifndef _WIN32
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
    // A file that cannot be opened yields an empty vector, the same as an empty file.
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<char> fixtureTrack() {
    const char* mp3 = std::getenv("LANTERNFALL_FIXTURE_MP3");
    return mp3 == nullptr || *mp3 == '\0' ? std::vector<char>() : readFileBytes(mp3);
}

// The audio is interleaved, left first, and must hold count frames from at on; count must be above
// zero because the sum is divided by it.
double rmsAgainstSource(const std::vector<int16_t>& audio, int64_t at, int64_t sourceFrame,
                        int64_t count) {
    double sum = 0.0;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t source = sourceFrame + i;
        for (int c = 0; c < 2; ++c) {
            const double expected =
                source >= 0 && source < fixtureFrames ? fixtureSample(source, c) : 0.0;
            const double d = audio[static_cast<size_t>((at + i) * 2 + c)] - expected;
            sum += d * d;
        }
    }
    return std::sqrt(sum / static_cast<double>(count * 2));
}
