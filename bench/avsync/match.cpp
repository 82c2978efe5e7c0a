// Matches a capture (lanternfall-avsync-capture) against the show: the show time of each
// captured picture, found among the renderer's frames drawn at every candidate millisecond, and
// the track position heard along the recording, found in the decoded track. Prints the offset
// (picture minus sound, ms) with its spread, and the frame rate.
// LF_AVSYNC_TRACE=FILE also writes every match.
// Usage: lanternfall-avsync CAPTURE_DIR RATE_HZ NEAR_MS [TRACK.mp3]
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/avsync/avsync.h"
#include "render/show_frames.h"

namespace {

const char* defaultTrack = "data/orvet-lanternfall.mp3";
const int trackRateHz = 44100;
const int trackChannels = 2;
const double int16Scale = 1.0 / 32768.0;
// The first picture is sought this far around the time the caller names; each later one
// around where the one before leads, by its wall time.
const int32_t firstReachMs = 3000;
const int32_t firstStepMs = 20;
const int32_t followReachMs = 60;
const int32_t followStepMs = 6;
// A picture whose best frame differs by more than this, per kept channel value on average,
// is no frame of the show (a box, a half-drawn window) and is left out.
const double matchLimit = 1.5;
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

// The track as the show's decoder gives it (gapless, 16-bit stereo at 44.1 kHz), as mono.
bool decodeTrack(const std::string& path, std::vector<float>& mono) {
    mpg123_init();
    int error = 0;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (decoder == nullptr) {
        return false;
    }
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_STEREO,
                 0.0);
    mpg123_format_none(decoder);
    mpg123_format(decoder, trackRateHz, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(decoder, path.c_str()) != MPG123_OK) {
        mpg123_delete(decoder);
        return false;
    }
    std::vector<int16_t> block(8192);
    for (;;) {
        size_t done = 0;
        int result = mpg123_read(decoder, block.data(), block.size() * sizeof(int16_t), &done);
        size_t samples = done / sizeof(int16_t);
        for (size_t i = 0; i + 1 < samples; i += trackChannels) {
            mono.push_back(static_cast<float>((block[i] + block[i + 1]) * int16Scale * 0.5));
        }
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            break;
        }
    }
    mpg123_close(decoder);
    mpg123_delete(decoder);
    return !mono.empty();
}

// The track at another rate, by linear interpolation (which delays nothing).
std::vector<float> atRate(const std::vector<float>& track, int rateHz) {
    if (rateHz == trackRateHz) {
        return track;
    }
    double step = static_cast<double>(trackRateHz) / rateHz;
    std::vector<float> out;
    for (double at = 0.0; at + 1.0 < static_cast<double>(track.size()); at += step) {
        size_t below = static_cast<size_t>(at);
        double part = at - static_cast<double>(below);
        out.push_back(static_cast<float>(track[below] + (track[below + 1] - track[below]) * part));
    }
    return out;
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

    Frames frames;
    std::ifstream header(dir + "/pictures.txt");
    std::vector<uint8_t> pictures;
    if (!(header >> frames.width >> frames.height >> frames.keepEvery) ||
        !readFile(dir + "/pictures.bin", pictures)) {
        std::fprintf(stderr, "lanternfall-avsync: no capture in %s\n", dir.c_str());
        return 1;
    }
    std::vector<Grab> grabs;
    std::ifstream grabFile(dir + "/grabs.txt");
    for (std::string line; std::getline(grabFile, line);) {
        std::istringstream fields(line);
        Grab grab;
        if (fields >> grab.atNs >> grab.picture) {
            grabs.push_back(grab);
        }
    }
    std::vector<Arrival> arrivals;
    std::ifstream arrivalFile(dir + "/arrivals.txt");
    for (Arrival arrival; arrivalFile >> arrival.frames >> arrival.atNs;) {
        arrivals.push_back(arrival);
    }
    std::vector<uint8_t> audio;
    std::vector<float> track;
    if (grabs.empty() || arrivals.empty() || !readFile(dir + "/audio.raw", audio) ||
        !decodeTrack(trackPath, track)) {
        std::fprintf(stderr, "lanternfall-avsync: no grabs, no recording or no track\n");
        return 1;
    }

    std::string error;
    if (!openShowFrames(frames.width, frames.height, &error)) {
        std::fprintf(stderr, "lanternfall-avsync: %s\n", error.c_str());
        return 1;
    }
    size_t pictureBytes =
        static_cast<size_t>((frames.width + frames.keepEvery - 1) / frames.keepEvery) *
        ((frames.height + frames.keepEvery - 1) / frames.keepEvery) * 3;
    size_t pictureCount = pictures.size() / pictureBytes;
    // The show time of each distinct picture, from the grab that first saw it.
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
        int32_t best = leastCostTime(cost, std::max(0, centre - reach), centre + reach, step);
        double difference = cost(best);
        if (difference > matchLimit) {
            continue;
        }
        worstMatch = std::max(worstMatch, difference);
        showMs[i] = best;
        lastMs = best;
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
    if (seen.empty()) {
        std::fprintf(stderr, "lanternfall-avsync: no picture matches a frame of the show\n");
        return 1;
    }

    std::vector<float> recording;
    for (size_t i = 0; i + 3 < audio.size(); i += 4) {
        int16_t left = static_cast<int16_t>(audio[i] | (audio[i + 1] << 8));
        int16_t right = static_cast<int16_t>(audio[i + 2] | (audio[i + 3] << 8));
        recording.push_back(static_cast<float>((left + right) * int16Scale * 0.5));
    }
    std::vector<float> trackAtRate = atRate(track, rateHz);
    HeardSearch search = {rateHz,
                          pieceSamples,
                          static_cast<int>(std::lround(hopSeconds * rateHz)),
                          static_cast<int>(std::lround(searchSeconds * rateHz)),
                          static_cast<int>(std::lround(followSeconds * rateHz)),
                          minCorrelation};
    // The first guess: the show time of the picture seen nearest in time.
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
    std::vector<double> offsets = offsetsMs(seen, heard, maxGapNs);
    if (offsets.empty()) {
        std::fprintf(stderr, "lanternfall-avsync: the recording matches no part of the track\n");
        return 1;
    }
    // LF_AVSYNC_TRACE=FILE writes what was matched: "picture NS MS" per grab, "heard NS MS" per
    // piece of the recording.
    if (const char* tracePath = std::getenv("LF_AVSYNC_TRACE")) {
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
    Spread spread = spreadOf(offsets);
    double spanS = static_cast<double>(grabs.back().atNs - grabs.front().atNs) / 1e9;
    double fps = spanS > 0.0 ? static_cast<double>(pictureCount) / spanS : 0.0;
    std::printf("pictures: %zu distinct in %.2f s (%.1f frames per second), %d matched; "
                "grabs: %zu, %zu with sound\n",
                pictureCount, spanS, fps, matched, grabs.size(), offsets.size());
    std::printf("largest difference of a matched picture from its frame: %.3f per channel\n",
                worstMatch);
    std::printf("heard: %zu pieces of %d samples at %d Hz\n", heard.size(), pieceSamples, rateHz);
    std::printf("offset (picture - sound): median %.1f ms, 5th percentile %.1f ms, 95th "
                "percentile %.1f ms\n",
                spread.medianMs, spread.lowMs, spread.highMs);
    std::printf("median_ms=%.1f p5_ms=%.1f p95_ms=%.1f fps=%.1f\n", spread.medianMs, spread.lowMs,
                spread.highMs, fps);
    return 0;
}
