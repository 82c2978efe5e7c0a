// Matches a capture (lanternfall-avsync-capture) against the show: the show time of each
// captured picture, found among the renderer's frames drawn at every candidate millisecond, and
// the track position heard along the recording, found in the decoded track. Prints the offset
// (picture minus sound, ms) with its spread, and the frame rate. A calibration capture (with
// probe.txt) gives the server's own reports in place of pictures.
// LANTERNFALL_AVSYNC_TRACE=FILE also writes every match.
// Usage: lanternfall-avsync CAPTURE_DIR RATE_HZ NEAR_MS [TRACK.mp3]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <time.h>

#include "media/music.h"
#include "bench/avsync/avsync.h"
#include "bench/avsync/track.h"
#include "render/show_frames.h"

namespace {

const std::string defaultTrack = std::string("data/") + musicFileName;
// The first picture is sought this far around the time the caller names; each later one
// around where the one before leads, by its wall time.
const int32_t firstReachMs = 3000;
const int32_t firstStepMs = 20;
const int32_t followReachMs = 60;
const int32_t followStepMs = 6;
// A picture whose best frame differs by more than this, per kept channel value on average,
// is no frame of the show (a box, a half-drawn window) and is left out.
const double matchLimit = 1.5;
// A picture that is the same frame over more milliseconds of show than this (black, still)
// tells no time.
const int32_t maxTieMs = 4;
// Sound: 2048-sample pieces every 10 ms, the first sought within 500 ms of the picture's
// time, the next within 3 ms of where the last leads; a fit below 0.9 is no fit.
const int pieceSamples = 2048;
const double hopSeconds = 0.010;
const double searchSeconds = 0.5;
const double followSeconds = 0.003;
const double minCorrelation = 0.9;
// A picture counts only with a heard sample within 50 ms on each side.
const int64_t maxGapNs = 50000000;
const size_t keptRenders = 400;

struct Grab {
    int64_t atNs;
    int picture;
};

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// The renderer's frames at the capture's size, reduced as the capture keeps its pixels, drawn
// once per show time and kept for the next pictures.
struct Frames {
    int width;
    int height;
    int keepEvery;
    std::map<int32_t, std::vector<uint8_t>> drawn;
    std::vector<uint8_t> full;
};

const std::vector<uint8_t>& frameAt(Frames& frames, int32_t ms) {
    auto found = frames.drawn.find(ms);
    if (found != frames.drawn.end()) {
        return found->second;
    }
    if (frames.drawn.size() >= keptRenders) {
        // The oldest times go first: the pictures move forward through the show.
        frames.drawn.erase(frames.drawn.begin());
    }
    drawShowFrame(ms);
    readShowFrameRgb(frames.full);
    std::vector<uint8_t> kept;
    for (int y = 0; y < frames.height; y += frames.keepEvery) {
        for (int x = 0; x < frames.width; x += frames.keepEvery) {
            const uint8_t* pixel =
                frames.full.data() + (static_cast<size_t>(y) * frames.width + x) * 3;
            kept.insert(kept.end(), pixel, pixel + 3);
        }
    }
    return frames.drawn.emplace(ms, std::move(kept)).first->second;
}

double meanDifference(const std::vector<uint8_t>& a, const uint8_t* b) {
    int64_t sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    }
    return static_cast<double>(sum) / static_cast<double>(a.size());
}

// The show time on screen at each grab, from the renderer's frames; empty when nothing
// matched. Prints what it found.
std::vector<TimedPosition> picturesSeen(const std::string& dir, int32_t nearMs) {
    Frames frames;
    std::ifstream header(dir + "/pictures.txt");
    std::vector<uint8_t> pictures;
    std::vector<Grab> grabs;
    std::ifstream grabFile(dir + "/grabs.txt");
    for (std::string line; std::getline(grabFile, line);) {
        std::istringstream fields(line);
        Grab grab;
        if (fields >> grab.atNs >> grab.picture) {
            grabs.push_back(grab);
        }
    }
    if (!(header >> frames.width >> frames.height >> frames.keepEvery) ||
        !readFile(dir + "/pictures.bin", pictures) || grabs.empty()) {
        std::fprintf(stderr, "lanternfall-avsync: no pictures in %s\n", dir.c_str());
        return {};
    }
    const RenderOutcome opened = openShowFrames(frames.width, frames.height);
    if (opened.status != renderDone) {
        std::fprintf(stderr, "lanternfall-avsync: %s\n", opened.message.c_str());
        return {};
    }
    size_t pictureBytes =
        static_cast<size_t>((frames.width + frames.keepEvery - 1) / frames.keepEvery) *
        ((frames.height + frames.keepEvery - 1) / frames.keepEvery) * 3;
    size_t pictureCount = pictures.size() / pictureBytes;
    // The show time of each distinct picture, sought from the grab that first saw it.
    std::vector<int32_t> showMs(pictureCount, -1);
    std::vector<int64_t> firstSeen(pictureCount, -1);
    for (const Grab& grab : grabs) {
        if (grab.picture < static_cast<int>(pictureCount) && firstSeen[grab.picture] < 0) {
            firstSeen[grab.picture] = grab.atNs;
        }
    }
    int matched = 0;
    double worstMatch = 0.0;
    int64_t lastNs = -1;
    int32_t lastMs = -1;
    for (size_t i = 0; i < pictureCount; ++i) {
        const uint8_t* picture = pictures.data() + i * pictureBytes;
        auto cost = [&](int32_t ms) { return meanDifference(frameAt(frames, ms), picture); };
        int32_t centre = nearMs;
        int32_t reach = firstReachMs;
        int32_t step = firstStepMs;
        if (lastMs >= 0) {
            centre = lastMs + static_cast<int32_t>((firstSeen[i] - lastNs) / 1000000);
            reach = followReachMs;
            step = followStepMs;
        }
        LeastCost best =
            leastCostTime(cost, std::max(0, centre - reach), centre + reach, step, maxTieMs);
        if (best.time < 0 || best.cost > matchLimit) {
            continue;
        }
        worstMatch = std::max(worstMatch, best.cost);
        showMs[i] = best.time;
        lastMs = best.time;
        lastNs = firstSeen[i];
        ++matched;
    }
    closeShowFrames();

    std::vector<TimedPosition> seen;
    for (const Grab& grab : grabs) {
        if (grab.picture < static_cast<int>(pictureCount) && showMs[grab.picture] >= 0) {
            seen.push_back({grab.atNs, static_cast<double>(showMs[grab.picture])});
        }
    }
    double spanS = static_cast<double>(grabs.back().atNs - grabs.front().atNs) / 1e9;
    double fps = spanS > 0.0 ? static_cast<double>(pictureCount) / spanS : 0.0;
    std::printf("pictures: %zu distinct in %.2f s (%.1f frames per second), %d matched in %zu "
                "grabs\n",
                pictureCount, spanS, fps, matched, grabs.size());
    std::printf("largest difference of a matched picture from its frame: %.3f per channel\n",
                worstMatch);
    std::printf("fps=%.1f\n", fps);
    return seen;
}

// How far the steady clock (CLOCK_MONOTONIC, the capture's) is ahead of the raw monotonic
// clock, which Wine's performance counter reads: the NTP slew since boot, steady over a run.
int64_t steadyAheadOfRawNs() {
    timespec steady = {}, raw = {}, steadyAfter = {};
    clock_gettime(CLOCK_MONOTONIC, &steady);
    clock_gettime(CLOCK_MONOTONIC_RAW, &raw);
    clock_gettime(CLOCK_MONOTONIC, &steadyAfter);
    auto ns = [](const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; };
    return (ns(steady) + ns(steadyAfter)) / 2 - ns(raw);
}

// The reports of the position heard, written by lanternfall-avsync-probe or -heard; with
// rawClock, stamped on the raw monotonic clock (a Windows program under Wine), brought to the
// capture's.
std::vector<TimedPosition> serverReports(const std::string& path, bool rawClock) {
    const int64_t shiftNs = rawClock ? steadyAheadOfRawNs() : 0;
    std::vector<TimedPosition> reports;
    std::ifstream file(path);
    for (TimedPosition report; file >> report.atNs >> report.ms;) {
        report.atNs += shiftNs;
        reports.push_back(report);
    }
    return reports;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: lanternfall-avsync CAPTURE_DIR RATE_HZ NEAR_MS [TRACK.mp3]\n");
        return 2;
    }
    std::string dir = argv[1];
    int rateHz = std::atoi(argv[2]);
    int32_t nearMs = std::atoi(argv[3]);
    std::string trackPath = argc == 5 ? argv[4] : defaultTrack;

    std::vector<Arrival> arrivals;
    std::ifstream arrivalFile(dir + "/arrivals.txt");
    for (Arrival arrival; arrivalFile >> arrival.frames >> arrival.atNs;) {
        arrivals.push_back(arrival);
    }
    std::vector<uint8_t> audio;
    std::vector<int16_t> stereoTrack;
    if (arrivals.empty() || !readFile(dir + "/audio.raw", audio) ||
        !decodeTrack(trackPath, stereoTrack)) {
        std::fprintf(stderr, "lanternfall-avsync: no recording in %s, or no track\n", dir.c_str());
        return 1;
    }
    // A calibration (probe.txt) compares the server's reports with the monitor; a capture of
    // the show compares its pictures.
    const bool calibration = std::ifstream(dir + "/probe.txt").good();
    std::vector<TimedPosition> seen =
        calibration ? serverReports(dir + "/probe.txt",
                                    std::getenv("LANTERNFALL_AVSYNC_RAW_CLOCK") != nullptr)
                    : picturesSeen(dir, nearMs);
    if (seen.empty()) {
        std::fprintf(stderr, "lanternfall-avsync: no picture matches a frame of the show\n");
        return 1;
    }

    std::vector<int16_t> stereo(audio.size() / sizeof(int16_t));
    std::memcpy(stereo.data(), audio.data(), stereo.size() * sizeof(int16_t));
    std::vector<float> recording = monoOf(stereo.data(), stereo.size() / 2);
    std::vector<float> track = monoOf(stereoTrack.data(), stereoTrack.size() / 2);
    std::vector<float> trackAtRate = resampled(track, trackRateHz, rateHz);
    HeardSearch search = {rateHz,
                          pieceSamples,
                          static_cast<int>(std::lround(hopSeconds * rateHz)),
                          static_cast<int>(std::lround(searchSeconds * rateHz)),
                          static_cast<int>(std::lround(followSeconds * rateHz)),
                          minCorrelation};
    // The first guess: the position seen nearest in time.
    auto guess = [&](int64_t atNs) {
        auto nearest = std::min_element(
            seen.begin(), seen.end(), [atNs](const TimedPosition& a, const TimedPosition& b) {
                return std::llabs(a.atNs - atNs) < std::llabs(b.atNs - atNs);
            });
        double ms = nearest->ms + static_cast<double>(atNs - nearest->atNs) / 1e6;
        return static_cast<int64_t>(ms * rateHz / 1000.0);
    };
    std::vector<TimedPosition> heard =
        trackHeard(recording, recordingOriginNs(arrivals, rateHz), trackAtRate, search, guess);
    // LANTERNFALL_AVSYNC_TRACE=FILE writes what was matched: "picture NS MS" per grab (or server
    // report), "heard NS MS" per piece of the recording.
    if (const char* tracePath = std::getenv("LANTERNFALL_AVSYNC_TRACE")) {
        if (FILE* trace = std::fopen(tracePath, "w")) {
            for (const TimedPosition& p : seen) {
                std::fprintf(trace, "picture %lld %.1f\n", static_cast<long long>(p.atNs), p.ms);
            }
            for (const TimedPosition& h : heard) {
                std::fprintf(trace, "heard %lld %.2f\n", static_cast<long long>(h.atNs), h.ms);
            }
            std::fclose(trace);
        }
    }
    std::vector<double> offsets = offsetsMs(seen, heard, maxGapNs);
    if (offsets.empty()) {
        std::fprintf(stderr,
                     "lanternfall-avsync: the recording matches no part of the track near the "
                     "positions seen (%zu seen, %zu pieces heard)\n",
                     seen.size(), heard.size());
        return 1;
    }
    Spread spread = spreadOf(offsets);
    std::printf("heard: %zu pieces of %d samples at %d Hz; %zu of %zu positions seen with sound "
                "around them\n",
                heard.size(), pieceSamples, rateHz, offsets.size(), seen.size());
    std::printf("%s: median %.1f ms, 5th percentile %.1f ms, 95th percentile %.1f ms\n",
                calibration ? "calibration (the server's report - the monitor)"
                            : "offset (picture - sound)",
                spread.medianMs, spread.lowMs, spread.highMs);
    std::printf("median_ms=%.1f p5_ms=%.1f p95_ms=%.1f\n", spread.medianMs, spread.lowMs,
                spread.highMs);
    return 0;
}
