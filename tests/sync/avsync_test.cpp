// The measuring tool's arithmetic on synthetic captures: a recording of a noise track read in
// chunks that arrive late by a few jittered milliseconds, and pictures a known time ahead of or
// behind the sound; the offset that comes out is the one put in.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/avsync/avsync.h"

namespace {

const int rateHz = 8000;
const int64_t nsPerSecond = 1000000000;
const int64_t ms = 1000000;

// Deterministic noise: no two pieces of it alike, as the music's pieces are not.
std::vector<float> noiseTrack(size_t samples) {
    std::vector<float> track(samples);
    uint32_t state = 12345;
    for (float& sample : track) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<int32_t>(state >> 8) % 2000) / 2000.0f;
    }
    return track;
}

int64_t sampleNs(int64_t samples) {
    return samples * nsPerSecond / rateHz;
}

struct Capture {
    std::vector<float> recording;
    std::vector<Arrival> arrivals;
    int64_t originNs;
    int64_t heardFrom; // track sample heard at originNs
};

// The track heard from sample heardFrom on, recorded from originNs for seconds, read in
// chunks that each arrive 1 to 4 ms after their last sample (once exactly on time), at half
// the gain. With firstEarlyMs, the first chunk is handed out that much before it was heard,
// as a server's first delivery before its stream runs live.
Capture record(const std::vector<float>& track, int64_t heardFrom, int64_t originNs, double seconds,
               int64_t firstEarlyMs) {
    Capture capture = {{}, {}, originNs, heardFrom};
    int64_t samples = static_cast<int64_t>(seconds * rateHz);
    for (int64_t i = 0; i < samples; ++i) {
        capture.recording.push_back(track[heardFrom + i] * 0.5f);
    }
    const int64_t chunk = 160;
    for (int64_t end = chunk, n = 0; end <= samples; end += chunk, ++n) {
        int64_t late = n == 0 ? -firstEarlyMs * ms : n == 7 ? 0 : (1 + n % 4) * ms;
        capture.arrivals.push_back({end, originNs + sampleNs(end) + late});
    }
    return capture;
}

// The track position heard at wall time atNs, in ms.
double heardMsAt(const Capture& capture, int64_t atNs) {
    return (static_cast<double>(capture.heardFrom) +
            static_cast<double>(atNs - capture.originNs) * rateHz / nsPerSecond) *
           1000.0 / rateHz;
}

HeardSearch searchAt(int rate) {
    return {rate, 256, 80, rate / 4, 8, 0.9};
}

TEST(AvsyncTest, KnownOffsetComesOut) {
    const std::vector<float> track = noiseTrack(6 * rateHz);
    struct Row {
        const char* name;
        int64_t heardFrom;
        double offsetMs;
        int64_t firstEarlyMs;
    };
    const Row rows[] = {
        {"picture ahead", 2 * rateHz, 12.0, 0},
        {"picture behind", 3 * rateHz + 37, -31.0, 0},
        {"together", rateHz, 0.0, 0},
        {"together, the first chunk early", rateHz, 0.0, 15},
    };
    const int64_t originNs = 5 * nsPerSecond;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Capture capture = record(track, row.heardFrom, originNs, 1.0, row.firstEarlyMs);
        int64_t origin = recordingOriginNs(capture.arrivals, rateHz);
        EXPECT_EQ(origin, originNs);
        // The first guess 200 ms off, within the search.
        auto guess = [&](int64_t atNs) {
            return static_cast<int64_t>((heardMsAt(capture, atNs) + 200.0) * rateHz / 1000.0);
        };
        std::vector<TimedPosition> heard =
            trackHeard(capture.recording, origin, track, searchAt(rateHz), guess);
        ASSERT_FALSE(heard.empty());
        for (const TimedPosition& sample : heard) {
            EXPECT_NEAR(sample.ms, heardMsAt(capture, sample.atNs), 0.2);
        }
        // A grab every 5 ms, half-way between frame changes; each frame on screen for 20 ms,
        // showing the sound at its middle plus the offset.
        std::vector<TimedPosition> pictures;
        for (int64_t at = originNs + 100 * ms + 5 * ms / 2; at < originNs + 900 * ms;
             at += 5 * ms) {
            int64_t frameStart = originNs + (at - originNs) / (20 * ms) * (20 * ms);
            pictures.push_back(
                {at, std::round(heardMsAt(capture, frameStart + 10 * ms)) + row.offsetMs});
        }
        Spread spread = spreadOf(offsetsMs(pictures, heard, 50 * ms));
        EXPECT_NEAR(spread.medianMs, row.offsetMs, 1.0);
        EXPECT_NEAR(spread.lowMs, row.offsetMs - 7.5, 1.5);
        EXPECT_NEAR(spread.highMs, row.offsetMs + 7.5, 1.5);
    }
}

TEST(AvsyncTest, SilenceAndGapsAreLeftOut) {
    const std::vector<float> track = noiseTrack(4 * rateHz);
    Capture capture = record(track, rateHz, 0, 1.0, 0);
    // A tenth of a second of silence in the middle: no fit there, the rest found again.
    for (size_t i = rateHz / 2; i < rateHz / 2 + rateHz / 10; ++i) {
        capture.recording[i] = 0.0f;
    }
    auto guess = [&](int64_t atNs) {
        return static_cast<int64_t>(heardMsAt(capture, atNs) * rateHz / 1000.0);
    };
    std::vector<TimedPosition> heard =
        trackHeard(capture.recording, 0, track, searchAt(rateHz), guess);
    int64_t silenceFrom = sampleNs(rateHz / 2);
    int64_t silenceTo = sampleNs(rateHz / 2 + rateHz / 10);
    bool after = false;
    for (const TimedPosition& sample : heard) {
        EXPECT_FALSE(sample.atNs > silenceFrom && sample.atNs < silenceTo) << sample.atNs;
        EXPECT_NEAR(sample.ms, heardMsAt(capture, sample.atNs), 0.2);
        after = after || sample.atNs > silenceTo;
    }
    EXPECT_TRUE(after);
    // A picture inside the silence has no heard sample within 20 ms on each side.
    std::vector<TimedPosition> pictures = {{sampleNs(rateHz / 2) + 50 * ms, 1000.0}};
    EXPECT_TRUE(offsetsMs(pictures, heard, 20 * ms).empty());
    EXPECT_EQ(offsetsMs(pictures, heard, 200 * ms).size(), 1u);
}

TEST(AvsyncTest, LeastCostTimeFindsTheOneBestTimeOffTheCoarseSteps) {
    // The cost: 0 from lowFrom to lowTo (and at alsoLow, when not -1), rising away from there.
    struct Row {
        const char* name;
        int32_t from, to, step, lowFrom, lowTo, alsoLow, expected;
    };
    const Row rows[] = {
        {"between coarse steps", 0, 100, 10, 37, 37, -1, 37},
        {"on a coarse step", 0, 100, 10, 40, 40, -1, 40},
        {"at the start", 0, 100, 10, 0, 0, -1, 0},
        {"at the end, off the steps", 5, 98, 7, 97, 97, -1, 97},
        {"a picture still for 3 ms: the middle", 0, 100, 10, 61, 64, -1, 62},
        {"still for 30 ms: no time", 0, 100, 10, 20, 50, -1, -1},
        {"black all through: no time", 0, 100, 10, 0, 100, -1, -1},
        {"two times alike: no time", 0, 100, 10, 30, 30, 70, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int evaluations = 0;
        auto cost = [&](int32_t t) {
            ++evaluations;
            if (t == row.alsoLow) {
                return 0.0;
            }
            return static_cast<double>(std::max({0, row.lowFrom - t, t - row.lowTo}));
        };
        LeastCost least = leastCostTime(cost, row.from, row.to, row.step, 4);
        EXPECT_EQ(least.time, row.expected);
        EXPECT_EQ(least.cost, 0.0);
        EXPECT_LT(evaluations, row.to - row.from) << "no coarse search";
    }
}

TEST(AvsyncTest, ResampledTrackKeepsItsTiming) {
    // A 1 kHz and a 5 kHz tone at the track's rate, taken to the rates of the sound servers:
    // the same tones at the new rate, in phase (the resampler delays nothing).
    struct Row {
        int fromHz, toHz;
        double toneHz;
    };
    const Row rows[] = {{44100, 48000, 1000.0}, {44100, 48000, 5000.0}, {48000, 44100, 1000.0}};
    const double twoPi = 6.283185307179586;
    for (const Row& row : rows) {
        std::vector<float> tone(row.fromHz / 10);
        for (size_t i = 0; i < tone.size(); ++i) {
            tone[i] = static_cast<float>(std::sin(twoPi * row.toneHz * i / row.fromHz));
        }
        std::vector<float> out = resampled(tone, row.fromHz, row.toHz);
        ASSERT_NEAR(static_cast<double>(out.size()), row.toHz / 10.0, 1.0);
        double worst = 0.0;
        // Away from the ends, where the kernel runs out of samples.
        for (size_t i = 100; i + 100 < out.size(); ++i) {
            double expected = std::sin(twoPi * row.toneHz * i / row.toHz);
            worst = std::max(worst, std::abs(out[i] - expected));
        }
        EXPECT_LT(worst, 0.01) << row.fromHz << " to " << row.toHz << " Hz, " << row.toneHz;
    }
}

TEST(AvsyncTest, SpreadIsMedianAndFifthAndNinetyFifthPercentiles) {
    std::vector<double> values;
    for (int i = 100; i >= 1; --i) {
        values.push_back(i);
    }
    Spread spread = spreadOf(values);
    EXPECT_DOUBLE_EQ(spread.medianMs, 50.5);
    EXPECT_DOUBLE_EQ(spread.lowMs, 5.95);
    EXPECT_DOUBLE_EQ(spread.highMs, 95.05);
    Spread none = spreadOf({});
    EXPECT_EQ(none.medianMs, 0.0);
}

} // namespace
