// The show's music: a calm, glowing electronic piece of 100 s at 96 beats per minute (a bar is
// 2.5 s, four bars are the 10 s between the show's events), synthesized from its score and
// mastered to about -14 LUFS with peaks below -1 dBTP. Writes a 16-bit stereo 44.1 kHz WAV.
// Usage: lanternfall-track OUT.wav
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "media/music.h"
#include "show/timeline.h"
#include "tools/files/wav_file.h"

namespace {

const int rateHz = mixingRateHz;
const double pieceSeconds = 100.0;
const double msPerSecond = 1000.0;
const double showEndSeconds = showEndMs / msPerSecond;
const double beatSeconds = 60.0 / 96.0;
const double barSeconds = 4.0 * beatSeconds;
const double pi = 3.14159265358979323846;
const double targetLufs = -14.0;
const double peakCeiling = 0.76; // -2.4 dBFS on samples, room for the encoder's overshoot

struct Stereo {
    std::vector<float> left, right;
};

Stereo silence(double seconds) {
    size_t frames = static_cast<size_t>(seconds * rateHz);
    return {std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
}

double noteHz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Deterministic noise in [-1, 1].
struct Noise {
    uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

// Equal-power pan of a mono sample into the mix at frame i.
void addPanned(Stereo& mix, size_t i, double sample, double pan) {
    if (i >= mix.left.size()) {
        return;
    }
    double angle = (pan + 1.0) * pi / 4.0;
    mix.left[i] += static_cast<float>(sample * std::cos(angle));
    mix.right[i] += static_cast<float>(sample * std::sin(angle));
}

// How full the arrangement is at time t: the show's events bring parts in and out.
struct Section {
    double pad, bass, bells, arp, drums;
};

Section sectionAt(double t) {
    if (t < 5.0) {
        return {0.8, 0.0, 0.0, 0.0, 0.0}; // the glow before the first ribbons
    }
    if (t < 20.0) {
        return {1.0, 0.8, 0.8, 0.0, 0.0};
    }
    if (t < 40.0) {
        return {1.0, 1.0, 0.9, 0.6, t < 30.0 ? 0.5 : 0.8};
    }
    if (t < 60.0) {
        return {1.0, 1.0, 1.0, 0.8, 1.0};
    }
    if (t < 70.0) {
        return {1.0, 0.7, 0.9, 0.0, 0.0}; // a breath in the middle
    }
    if (t < 90.0) {
        return {1.0, 1.0, 1.0, 0.9, 1.0};
    }
    return {0.9, 0.6, 0.7, 0.0, 0.0}; // the last ribbons: settle and fade
}

// Chords as MIDI notes, one per bar; the progression turns every four bars.
const int chords[8][4] = {
    {50, 57, 61, 66}, // Dmaj9 colour: D A C# F#
    {47, 54, 57, 62}, // Bm7
    {43, 50, 54, 59}, // Gmaj7
    {45, 52, 55, 61}, // A6 / A7
    {43, 50, 54, 57}, // G
    {45, 52, 57, 61}, // A
    {42, 49, 54, 57}, // F#m
    {47, 54, 57, 62}, // Bm
};

int chordIndex(double t) {
    int bar = static_cast<int>(t / barSeconds);
    int phrase = (bar / 4) % 4;
    return (phrase == 2 ? 4 : 0) + bar % 4;
}

void renderPad(Stereo& mix) {
    const double detune[3] = {-0.11, 0.0, 0.13}; // semitones
    for (int voice = 0; voice < 4; ++voice) {
        double phase[3] = {0.0, 0.3, 0.6};
        double low = 0.0, low2 = 0.0;
        for (size_t i = 0; i < mix.left.size(); ++i) {
            double t = static_cast<double>(i) / rateHz;
            int note = chords[chordIndex(t)][voice] + 12;
            double sample = 0.0;
            for (int d = 0; d < 3; ++d) {
                phase[d] += noteHz(note + detune[d]) / rateHz;
                phase[d] -= std::floor(phase[d]);
                sample += 2.0 * phase[d] - 1.0;
            }
            // A soft low-pass that opens and closes slowly: the glow.
            double cutoff = 900.0 + 700.0 * std::sin(2.0 * pi * t / 20.0 + voice);
            double k = 1.0 - std::exp(-2.0 * pi * cutoff / rateHz);
            low += k * (sample - low);
            low2 += k * (low - low2);
            double swell = std::min(1.0, t / 4.5) * sectionAt(t).pad;
            addPanned(mix, i, 0.035 * swell * low2, -0.6 + 0.4 * voice);
        }
    }
}

void renderBass(Stereo& mix) {
    double phase = 0.0;
    for (size_t i = 0; i < mix.left.size(); ++i) {
        double t = static_cast<double>(i) / rateHz;
        double level = sectionAt(t).bass;
        int root = chords[chordIndex(t)][0] - 12;
        double sinceEighth = std::fmod(t, beatSeconds / 2.0);
        double inEighth = sinceEighth / (beatSeconds / 2.0);
        double attack = std::min(1.0, sinceEighth / 0.006); // no click at each pulse
        double pulse =
            attack * std::exp(-2.5 * inEighth) * (0.55 + 0.45 * std::exp(-8.0 * inEighth));
        phase += noteHz(root) / rateHz;
        double sample = std::sin(2.0 * pi * phase) + 0.25 * std::sin(4.0 * pi * phase);
        addPanned(mix, i, 0.16 * level * pulse * sample, 0.0);
    }
}

// A bell: two-operator FM with a decaying index, ringing for a few seconds.
void addBell(Stereo& mix, double start, int note, double level, double pan) {
    size_t first = static_cast<size_t>(start * rateHz);
    size_t length = static_cast<size_t>(3.0 * rateHz);
    double hz = noteHz(note);
    for (size_t n = 0; n < length; ++n) {
        double t = static_cast<double>(n) / rateHz;
        double envelope = std::min(1.0, t / 0.004) * std::exp(-t * 1.6);
        double index = 1.8 * std::exp(-t * 4.0);
        double sample = std::sin(2.0 * pi * hz * t + index * std::sin(2.0 * pi * hz * 3.5 * t));
        addPanned(mix, first + n, level * envelope * sample, pan);
    }
}

// The melody: a pentatonic line over the chords, a phrase of two bars answered by another.
void renderBells(Stereo& mix) {
    const int scale[10] = {62, 64, 66, 69, 71, 74, 76, 78, 81, 83}; // D major pentatonic
    const int rhythm[2][8] = {{0, 3, 4, 6, 8, 11, 12, 14}, {0, 2, 6, 8, 10, 13, -1, -1}};
    const int contour[4][8] = {{4, 5, 3, 2, 3, 5, 6, 5},
                               {5, 6, 7, 5, 4, 2, 0, 0},
                               {3, 4, 6, 7, 8, 7, 5, 4},
                               {6, 5, 4, 3, 2, 1, 0, 0}};
    for (double bar = 2.0 * barSeconds; bar + barSeconds <= showEndSeconds; bar += barSeconds) {
        int barIndex = static_cast<int>(bar / barSeconds + 0.5);
        const int* steps = rhythm[barIndex % 2];
        const int* notes = contour[(barIndex / 2) % 4];
        for (int k = 0; k < 8; ++k) {
            if (steps[k] < 0) {
                continue;
            }
            double start = bar + steps[k] * beatSeconds / 4.0;
            double level = sectionAt(start).bells;
            if (level > 0.0) {
                double pan = 0.35 * std::sin(static_cast<double>(barIndex * 8 + k));
                addBell(mix, start, scale[notes[k]], 0.07 * level, pan);
            }
        }
    }
}

// A soft arpeggio of the chord in sixteenths, triangle plucks left and right.
void renderArp(Stereo& mix) {
    const int order[8] = {0, 1, 2, 3, 2, 1, 3, 1};
    double step = beatSeconds / 4.0;
    for (int s = 0; s * step < showEndSeconds; ++s) {
        double start = s * step;
        double level = sectionAt(start).arp;
        if (level <= 0.0) {
            continue;
        }
        int note = chords[chordIndex(start)][order[s % 8]] + 24;
        double hz = noteHz(note);
        size_t first = static_cast<size_t>(start * rateHz);
        for (size_t n = 0; n < static_cast<size_t>(0.4 * rateHz); ++n) {
            double t = static_cast<double>(n) / rateHz;
            double phase = std::fmod(hz * t, 1.0);
            double triangle = 4.0 * std::fabs(phase - 0.5) - 1.0;
            double envelope = std::min(1.0, t / 0.003) * std::exp(-t * 9.0);
            addPanned(mix, first + n, 0.03 * level * envelope * triangle, s % 2 ? 0.5 : -0.5);
        }
    }
}

void renderDrums(Stereo& mix) {
    Noise noise = {12345u};
    double hatLow = 0.0;
    double step = beatSeconds / 2.0;
    for (int s = 0; s * step < showEndSeconds; ++s) {
        double start = s * step;
        double level = sectionAt(start).drums;
        if (level <= 0.0) {
            continue;
        }
        size_t first = static_cast<size_t>(start * rateHz);
        bool kick = s % 4 == 0 || (s % 16 == 7);
        bool snare = s % 4 == 2;
        for (size_t n = 0; n < static_cast<size_t>(0.35 * rateHz); ++n) {
            double t = static_cast<double>(n) / rateHz;
            double sample = 0.0;
            if (kick) {
                double sweep = 45.0 * t + (110.0 / 30.0) * (1.0 - std::exp(-30.0 * t));
                sample += 0.5 * std::exp(-t * 9.0) * std::sin(2.0 * pi * sweep);
            }
            double white = noise.next();
            hatLow += 0.6 * (white - hatLow);
            sample += 0.07 * std::exp(-t * 60.0) * (white - hatLow);
            if (snare) {
                sample += 0.09 * std::exp(-t * 22.0) * white;
                sample += 0.06 * std::exp(-t * 18.0) * std::sin(2.0 * pi * 190.0 * t);
            }
            addPanned(mix, first + n, level * sample, snare ? 0.1 : -0.05);
        }
    }
}

// The times in s at which a new set of ribbons starts, in order.
std::vector<double> ribbonStartSeconds() {
    std::vector<double> starts;
    for (const RibbonRow& row : ribbonSchedule) {
        const double at = row.startMs / msPerSecond;
        if (std::find(starts.begin(), starts.end(), at) == starts.end()) {
            starts.push_back(at);
        }
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

// The show's events: a low bloom and a chime on each new set of ribbons and each card.
void renderEvents(Stereo& mix) {
    Noise noise = {777u};
    for (double at : ribbonStartSeconds()) {
        // A rising breath of filtered noise into the event, then a soft low bloom.
        double low = 0.0;
        for (double t = -1.5; t < 2.5; t += 1.0 / rateHz) {
            size_t i = static_cast<size_t>((at + t) * rateHz);
            double sample = 0.0;
            if (t < 0.0) {
                low += 0.05 * (noise.next() - low);
                double close = std::min(1.0, -t / 0.05); // eases out before the bloom
                sample = 0.25 * std::pow((t + 1.5) / 1.5, 2.0) * close * low;
            } else {
                sample = 0.12 * std::exp(-t * 1.8) * std::sin(2.0 * pi * 55.0 * t);
            }
            addPanned(mix, i, sample, 0.0);
        }
    }
    for (const CardRow& card : cardSchedule) {
        const double at = card.startMs / msPerSecond;
        addBell(mix, at, 86, 0.05, -0.3);
        addBell(mix, at + 0.01, 93, 0.035, 0.3);
    }
}

// A small stereo reverb (parallel combs into all-passes), added as a wet send.
void addReverb(Stereo& mix, double wet) {
    const int combLengths[4] = {1557, 1617, 1491, 1422};
    const int allpassLengths[2] = {225, 556};
    for (int side = 0; side < 2; ++side) {
        std::vector<float>& channel = side == 0 ? mix.left : mix.right;
        std::vector<float> out(channel.size(), 0.0f);
        for (int c = 0; c < 4; ++c) {
            std::vector<float> line(static_cast<size_t>(combLengths[c] + side * 23), 0.0f);
            size_t at = 0;
            float damp = 0.0f;
            for (size_t i = 0; i < channel.size(); ++i) {
                float delayed = line[at];
                damp = 0.7f * delayed + 0.3f * damp;
                line[at] = channel[i] + 0.86f * damp;
                out[i] += delayed * 0.25f;
                at = (at + 1) % line.size();
            }
        }
        for (int a = 0; a < 2; ++a) {
            std::vector<float> line(static_cast<size_t>(allpassLengths[a] + side * 11), 0.0f);
            size_t at = 0;
            for (size_t i = 0; i < out.size(); ++i) {
                float delayed = line[at];
                float input = out[i];
                line[at] = input + 0.5f * delayed;
                out[i] = delayed - 0.5f * input;
                at = (at + 1) % line.size();
            }
        }
        for (size_t i = 0; i < channel.size(); ++i) {
            channel[i] += static_cast<float>(wet) * out[i];
        }
    }
}

// Integrated loudness (K-weighted, 400 ms blocks, absolute and relative gates) in LUFS.
double integratedLufs(const Stereo& mix) {
    // K-weighting at 44.1 kHz: high shelf then high pass, as two biquads.
    const double shelf[5] = {1.53090959966428, -2.65116903469050, 1.16916686802988,
                             -1.66375011102824, 0.71265752770370};
    const double pass[5] = {1.0, -2.0, 1.0, -1.98916967362980, 0.98919159781618};
    std::vector<double> power(mix.left.size(), 0.0);
    for (int side = 0; side < 2; ++side) {
        const std::vector<float>& x = side == 0 ? mix.left : mix.right;
        double s1[4] = {0, 0, 0, 0}, s2[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < x.size(); ++i) {
            double in = x[i];
            double y = shelf[0] * in + shelf[1] * s1[0] + shelf[2] * s1[1] - shelf[3] * s1[2] -
                       shelf[4] * s1[3];
            s1[1] = s1[0], s1[0] = in, s1[3] = s1[2], s1[2] = y;
            double z =
                pass[0] * y + pass[1] * s2[0] + pass[2] * s2[1] - pass[3] * s2[2] - pass[4] * s2[3];
            s2[1] = s2[0], s2[0] = y, s2[3] = s2[2], s2[2] = z;
            power[i] += z * z;
        }
    }
    size_t block = static_cast<size_t>(0.4 * rateHz), hop = block / 4;
    std::vector<double> blocks;
    for (size_t at = 0; at + block <= power.size(); at += hop) {
        double sum = 0.0;
        for (size_t i = at; i < at + block; ++i) {
            sum += power[i];
        }
        blocks.push_back(sum / static_cast<double>(block));
    }
    auto gatedMean = [&](double gateLufs) {
        double sum = 0.0;
        int count = 0;
        for (double b : blocks) {
            if (-0.691 + 10.0 * std::log10(b + 1e-20) > gateLufs) {
                sum += b;
                ++count;
            }
        }
        return count > 0 ? sum / count : 1e-20;
    };
    double relativeGate = -0.691 + 10.0 * std::log10(gatedMean(-70.0)) - 10.0;
    return -0.691 + 10.0 * std::log10(gatedMean(relativeGate));
}

void scale(Stereo& mix, double gain) {
    for (size_t i = 0; i < mix.left.size(); ++i) {
        mix.left[i] = static_cast<float>(mix.left[i] * gain);
        mix.right[i] = static_cast<float>(mix.right[i] * gain);
    }
}

// A look-ahead peak limiter: gain falls ahead of each peak over 5 ms and recovers over 200 ms.
void limit(Stereo& mix, double ceiling) {
    size_t frames = mix.left.size();
    size_t ahead = static_cast<size_t>(0.005 * rateHz);
    std::vector<double> need(frames, 1.0);
    for (size_t i = 0; i < frames; ++i) {
        double peak = std::max(std::fabs(mix.left[i]), std::fabs(mix.right[i]));
        double g = peak > ceiling ? ceiling / peak : 1.0;
        size_t from = i >= ahead ? i - ahead : 0;
        for (size_t j = from; j <= i; ++j) {
            need[j] = std::min(need[j], g + (1.0 - g) * static_cast<double>(i - j) / ahead);
        }
    }
    double gain = 1.0, release = 1.0 / (0.2 * rateHz);
    for (size_t i = 0; i < frames; ++i) {
        gain = std::min(need[i], gain + release);
        mix.left[i] = static_cast<float>(mix.left[i] * gain);
        mix.right[i] = static_cast<float>(mix.right[i] * gain);
    }
}

// Fades in over the first 50 ms and out over the last ribbons into the end of the show.
void shapeEnds(Stereo& mix) {
    for (size_t i = 0; i < mix.left.size(); ++i) {
        double t = static_cast<double>(i) / rateHz;
        double in = std::min(1.0, t / 0.05);
        double out = t < 92.0 ? 1.0 : std::max(0.0, 1.0 - (t - 92.0) / (pieceSeconds - 92.0));
        double g = in * out * out;
        mix.left[i] = static_cast<float>(mix.left[i] * g);
        mix.right[i] = static_cast<float>(mix.right[i] * g);
    }
}

bool writeWav(const char* path, const Stereo& mix) {
    std::vector<int16_t> samples;
    samples.reserve(mix.left.size() * 2);
    for (size_t i = 0; i < mix.left.size(); ++i) {
        for (float sample : {mix.left[i], mix.right[i]}) {
            samples.push_back(static_cast<int16_t>(
                std::lround(std::max(-1.0f, std::min(1.0f, sample)) * 32767.0f)));
        }
    }
    return writeWav16(path, 2, rateHz, samples);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.wav\n", argv[0]);
        return 2;
    }
    Stereo mix = silence(pieceSeconds);
    renderPad(mix);
    renderBass(mix);
    renderBells(mix);
    renderArp(mix);
    renderDrums(mix);
    renderEvents(mix);
    addReverb(mix, 0.35);
    shapeEnds(mix);
    // Master: bring the loudness to the target, then hold the peaks under the ceiling; the
    // limiter takes a little loudness, so measure and correct once more.
    for (int pass = 0; pass < 3; ++pass) {
        scale(mix, std::pow(10.0, (targetLufs - integratedLufs(mix)) / 20.0));
        limit(mix, peakCeiling);
    }
    std::fprintf(stderr, "integrated %.2f LUFS\n", integratedLufs(mix));
    return writeWav(argv[1], mix) ? 0 : 1;
}
