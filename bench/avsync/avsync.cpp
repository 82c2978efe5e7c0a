// The arithmetic of the picture-and-sound measurement (see avsync.h): plain loops over the
// samples and the pictures, kept apart from capture and drawing so that tests can feed it.
#include "bench/avsync/avsync.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// Turns read arrivals, recorded sound and picture times into picture-minus-sound offsets.
// recordingOriginNs dates the recording's first frame, trackHeard adds that origin to each piece's
// place and has matchPiece find it in the track, and offsetsMs subtracts the heard positions from
// the pictures' before spreadOf sums them up. leastCostTime stands apart and picks a time from
// whatever cost function it is given. The functions share no state, but their inputs must agree:
// trackHeard needs the track at the recording's rate, which resampled can provide, and offsetsMs
// needs heard positions in ascending time.
const double nsPerSecond = 1e9;
const double msPerSecond = 1e3;
const double fifthPercentile = 0.05;
const double median = 0.5;
const double ninetyFifthPercentile = 0.95;

// The resampler's kernel: a sinc over 16 input samples on each side under a Hann window.
const int kernelHalfWidth = 16;
const double pi = 3.14159265358979323846;

double percentile(const std::vector<double>& sorted, double q) {
    double at = q * static_cast<double>(sorted.size() - 1);
    size_t below = static_cast<size_t>(std::floor(at));
    size_t above = std::min(below + 1, sorted.size() - 1);
    double part = at - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * part;
}

} // namespace

std::vector<float> resampled(const std::vector<float>& samples, int fromHz, int toHz) {
    if (fromHz == toHz) {
        return samples;
    }
    // Below the input's rate the band is cut at the output's half rate.
    double cutoff = std::min(1.0, static_cast<double>(toHz) / fromHz);
    double step = static_cast<double>(fromHz) / toHz;
    // Lowering the cutoff widens the kernel by the same factor: from 48000 to 24000 Hz the cutoff
    // is 0.5 and the reach 32 input samples.
    double reach = kernelHalfWidth / cutoff;
    size_t count = static_cast<size_t>(static_cast<double>(samples.size()) / step);
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) {
        double at = static_cast<double>(i) * step;
        // Near the ends the kernel is clipped and not rescaled, so the input counts as silence
        // outside its range.
        int64_t first = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(at - reach)));
        int64_t last = std::min<int64_t>(static_cast<int64_t>(samples.size()) - 1,
                                         static_cast<int64_t>(std::floor(at + reach)));
        double sum = 0.0;
        for (int64_t k = first; k <= last; ++k) {
            double x = (static_cast<double>(k) - at) * cutoff;
            double sinc = x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
            // x stays within 16 either way, so the window falls from 1 at the centre to 0 at the
            // edge.
            double window = 0.5 + 0.5 * std::cos(pi * x / kernelHalfWidth);
            // The factor cutoff offsets the larger number of samples under a widened kernel and so
            // keeps the gain near 1.
            sum += samples[k] * sinc * window * cutoff;
        }
        out[i] = static_cast<float>(sum);
    }
    return out;
}

int64_t recordingOriginNs(const std::vector<Arrival>& arrivals, int rateHz) {
    double earliest = std::numeric_limits<double>::infinity();
    const int64_t settledNs = arrivals.empty() ? 0 : arrivals.front().atNs + recordingStartNs;
    // When no read is as late as settledNs, a short recording uses all its reads instead of none.
    const bool settles = !arrivals.empty() && arrivals.back().atNs >= settledNs;
    for (const Arrival& arrival : arrivals) {
        if (settles && arrival.atNs < settledNs) {
            continue;
        }
        // Each read gives its own estimate: 4800 frames at 48000 Hz, returned at 1150 ms, put
        // frame 0 at 1050 ms. A delayed read only moves its estimate later, hence the minimum.
        double origin = static_cast<double>(arrival.atNs) -
                        static_cast<double>(arrival.frames) * nsPerSecond / rateHz;
        earliest = std::min(earliest, origin);
    }
    return arrivals.empty() ? 0 : static_cast<int64_t>(std::llround(earliest));
}

TrackMatch matchPiece(const float* piece, size_t length, const std::vector<float>& track,
                      int64_t from, int64_t to) {
    TrackMatch best = {-1, -std::numeric_limits<double>::infinity()};
    // Signed, so that a piece longer than the track gives a negative last position and the empty
    // range returns -1.
    int64_t last = static_cast<int64_t>(track.size()) - static_cast<int64_t>(length);
    from = std::max<int64_t>(from, 0);
    to = std::min(to, last);
    if (length == 0 || from > to) {
        return best;
    }
    double pieceEnergy = 0.0;
    for (size_t i = 0; i < length; ++i) {
        pieceEnergy += static_cast<double>(piece[i]) * piece[i];
    }
    // The energy of the track under the piece, slid one sample at a time.
    double trackEnergy = 0.0;
    for (size_t i = 0; i < length; ++i) {
        trackEnergy += static_cast<double>(track[from + i]) * track[from + i];
    }
    for (int64_t at = from; at <= to; ++at) {
        // One step drops the sample that left and adds the one that came in, which saves a second
        // sum over the piece at each position.
        if (at > from) {
            double gone = track[at - 1];
            double come = track[at + length - 1];
            trackEnergy += come * come - gone * gone;
        }
        const float* under = track.data() + at;
        double product = 0.0;
        for (size_t i = 0; i < length; ++i) {
            product += static_cast<double>(piece[i]) * under[i];
        }
        // Rounding in the running energy can leave it slightly below zero over silence; the clamp
        // keeps the square root valid.
        double scale = std::sqrt(pieceEnergy * std::max(trackEnergy, 0.0));
        double correlation = scale > 0.0 ? product / scale : 0.0;
        // Strictly greater, so the earliest of equal fits wins.
        if (correlation > best.correlation) {
            best = {at, correlation};
        }
    }
    return best;
}

std::vector<TimedPosition> trackHeard(const std::vector<float>& recording, int64_t originNs,
                                      const std::vector<float>& track, const HeardSearch& search,
                                      const std::function<int64_t(int64_t atNs)>& firstGuess) {
    std::vector<TimedPosition> heard;
    size_t length = static_cast<size_t>(search.pieceSamples);
    bool following = false;
    int64_t lead = 0;
    for (size_t start = 0; start + length <= recording.size(); start += search.hopSamples) {
        // Both the wall time and the track position refer to the middle of the piece, so its
        // length adds no offset.
        double middle = static_cast<double>(start) + search.pieceSamples / 2.0;
        int64_t atNs =
            originNs + static_cast<int64_t>(std::llround(middle * nsPerSecond / search.rateHz));
        int64_t centre = following ? lead : firstGuess(atNs);
        int64_t reach = following ? search.followSamples : search.searchSamples;
        TrackMatch match =
            matchPiece(recording.data() + start, length, track, centre - reach, centre + reach);
        following = match.position >= 0 && match.correlation >= search.minCorrelation;
        if (!following) {
            continue;
        }
        // Recording and track advance alike, so the next piece should fit one hop further on.
        lead = match.position + search.hopSamples;
        double heardMs = (static_cast<double>(match.position) + search.pieceSamples / 2.0) *
                         msPerSecond / search.rateHz;
        heard.push_back({atNs, heardMs});
    }
    return heard;
}

LeastCost leastCostTime(const std::function<double(int32_t)>& cost, int32_t from, int32_t to,
                        int32_t coarseStep, int32_t maxTieMs) {
    std::map<int32_t, double> costs;
    auto consider = [&](int32_t t) {
        // Each time is costed once, as the cost may be expensive and the two passes can overlap.
        if (costs.find(t) == costs.end()) {
            costs[t] = cost(t);
        }
    };
    // A 64-bit counter cannot overflow when to lies near the 32-bit limit.
    for (int64_t t = from; t <= to; t += coarseStep) {
        consider(static_cast<int32_t>(t));
    }
    // The steps may jump over to; costing it here also keeps the map from being empty.
    consider(to);
    auto coarse = std::min_element(costs.begin(), costs.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
    });
    int32_t coarseBest = coarse->first;
    // The neighbouring coarse times are already costed, so the fine pass stops one short of them:
    // step 6 around 1000 covers 995 to 1005.
    int32_t fineFrom = std::max<int32_t>(from, coarseBest - coarseStep + 1);
    int32_t fineTo = std::min<int32_t>(to, coarseBest + coarseStep - 1);
    for (int32_t t = fineFrom; t <= fineTo; ++t) {
        consider(t);
    }
    double least = std::numeric_limits<double>::infinity();
    for (const auto& entry : costs) {
        least = std::min(least, entry.second);
    }
    // The tied times, in order: one run of neighbours, or no answer.
    int32_t first = -1;
    int32_t last = -1;
    for (const auto& entry : costs) {
        if (entry.second > least) {
            continue;
        }
        // The map is ordered, so a gap means the least cost also occurs elsewhere. The -1 marker
        // for first requires times of zero or more.
        if (first >= 0 && entry.first != last + 1) {
            return {-1, least};
        }
        if (first < 0) {
            first = entry.first;
        }
        last = entry.first;
    }
    if (last - first > maxTieMs) {
        return {-1, least};
    }
    // Ties from 100 to 104 give 102; an even run rounds down, 100 to 103 giving 101.
    return {first + (last - first) / 2, least};
}

std::vector<double> offsetsMs(const std::vector<TimedPosition>& pictures,
                              const std::vector<TimedPosition>& heard, int64_t maxGapNs) {
    std::vector<double> offsets;
    for (const TimedPosition& picture : pictures) {
        auto after = std::lower_bound(
            heard.begin(), heard.end(), picture.atNs,
            [](const TimedPosition& sample, int64_t atNs) { return sample.atNs < atNs; });
        // A picture needs a heard sample strictly before it and one at or after it; nothing is
        // extrapolated.
        if (after == heard.end() || after == heard.begin()) {
            continue;
        }
        auto before = after - 1;
        if (picture.atNs - before->atNs > maxGapNs || after->atNs - picture.atNs > maxGapNs) {
            continue;
        }
        double span = static_cast<double>(after->atNs - before->atNs);
        double part = span > 0.0 ? static_cast<double>(picture.atNs - before->atNs) / span : 0.0;
        double heardMs = before->ms + (after->ms - before->ms) * part;
        // Positive when the picture is ahead: heard 1000 ms and 1010 ms at wall times 0 and 10 ms
        // give 1004 at 4 ms, so a picture showing 1034 yields 30.
        offsets.push_back(picture.ms - heardMs);
    }
    return offsets;
}

// Takes its own copy, so sorting leaves the caller's order alone.
Spread spreadOf(std::vector<double> values) {
    if (values.empty()) {
        return {0.0, 0.0, 0.0};
    }
    std::sort(values.begin(), values.end());
    return {percentile(values, median), percentile(values, fifthPercentile),
            percentile(values, ninetyFifthPercentile)};
}
