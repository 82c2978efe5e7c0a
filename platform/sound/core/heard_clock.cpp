// The heard clock's fit over the recent timing pairs.
#include "platform/sound/core/heard_clock.h"

#include <algorithm>
#include <cmath>

namespace {

const double nsPerSecond = 1e9;
// Pairs closer than this to the newest add nothing to the line but weight: left out.
const int64_t heardPairSpacingNs = 4000000;
// Only pairs this recent take part in the line: long enough to average a server's quantum
// steps away, short enough to follow a change of rate or a dropout soon.
const int64_t fitWindowNs = 300000000;
// The line's slope stays within this fraction of the nominal rate: a real output's clock and
// the steady clock differ by well under a thousandth.
const double maxRateDeviation = 0.005;
// A pair off the line by more than this many times the line's own scatter (the RMS of its
// pairs about it), and by at least minStepSeconds, is a late report or a step of the server's
// count: a lost cycle, a restart. A server that stamps its reports exactly steps by a quantum.
const double stepScatters = 4.0;
const double minStepSeconds = 0.002;
// Two pairs off the line that agree within this (in seconds of music, at the nominal rate), or
// within twice the scatter, make a new start.
const double agreeSeconds = 0.001;

// The line through the recent pairs: frames at x seconds from the newest pair are
// newest.frame + meanY + slope * (x - meanX); scatter is the RMS of the pairs about it.
struct Line {
    double meanX;
    double meanY;
    double slope;
    double scatter;
};

const TimingPair& pairAt(const HeardFit& fit, int i) {
    return fit.pairs[(fit.first + i) % heardPairCapacity];
}

} // namespace

void resetHeardFit(HeardFit& fit, int rateHz) {
    fit.rateHz = rateHz;
    fit.first = 0;
    fit.count = 0;
    fit.offLine = false;
}

namespace {

void appendPair(HeardFit& fit, TimingPair pair) {
    if (fit.count == heardPairCapacity) {
        fit.first = (fit.first + 1) % heardPairCapacity;
        --fit.count;
    }
    fit.pairs[(fit.first + fit.count) % heardPairCapacity] = pair;
    ++fit.count;
}

// The fit's line; fit.count > 0.
Line fitLine(const HeardFit& fit) {
    // Sums relative to the newest pair, in seconds and frames, to keep the doubles exact.
    const TimingPair& newest = pairAt(fit, fit.count - 1);
    double sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumXY = 0.0, sumYY = 0.0;
    int used = 0;
    for (int i = fit.count - 1; i >= 0; --i) {
        const TimingPair& pair = pairAt(fit, i);
        if (newest.ns - pair.ns > fitWindowNs) {
            break;
        }
        const double x = static_cast<double>(pair.ns - newest.ns) / nsPerSecond;
        const double y = static_cast<double>(pair.frame - newest.frame);
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumXY += x * y;
        sumYY += y * y;
        ++used;
    }
    Line line = {sumX / used, sumY / used, static_cast<double>(fit.rateHz), 0.0};
    const double spread = sumXX - sumX * line.meanX;
    if (used > 1 && spread > 0.0) {
        line.slope = (sumXY - sumX * line.meanY) / spread;
    }
    line.slope = std::min(std::max(line.slope, fit.rateHz * (1.0 - maxRateDeviation)),
                          fit.rateHz * (1.0 + maxRateDeviation));
    // The squares about the line, from the sums: sum of (dy - slope * dx)^2 over the pairs.
    const double sxx = spread;
    const double sxy = sumXY - sumX * line.meanY;
    const double syy = sumYY - sumY * line.meanY;
    const double squares = syy - 2.0 * line.slope * sxy + line.slope * line.slope * sxx;
    line.scatter = std::sqrt(std::max(0.0, squares) / used);
    return line;
}

double frameOnLine(const HeardFit& fit, const Line& line, int64_t ns) {
    const TimingPair& newest = pairAt(fit, fit.count - 1);
    const double x = static_cast<double>(ns - newest.ns) / nsPerSecond;
    return static_cast<double>(newest.frame) + line.meanY + line.slope * (x - line.meanX);
}

} // namespace

void addHeardPair(HeardFit& fit, TimingPair pair) {
    if (fit.count > 0) {
        const TimingPair& newest = pairAt(fit, fit.count - 1);
        if (pair.ns < newest.ns + heardPairSpacingNs) {
            return;
        }
        const Line line = fitLine(fit);
        const double off =
            std::fabs(static_cast<double>(pair.frame) - frameOnLine(fit, line, pair.ns));
        if (off > std::max(minStepSeconds * fit.rateHz, stepScatters * line.scatter)) {
            const double fromHeld =
                static_cast<double>(fit.heldPair.frame) +
                static_cast<double>(pair.ns - fit.heldPair.ns) * fit.rateHz / nsPerSecond;
            const double agree = std::max(agreeSeconds * fit.rateHz, 2.0 * line.scatter);
            const bool agrees =
                fit.offLine && std::fabs(static_cast<double>(pair.frame) - fromHeld) <= agree;
            if (!agrees) {
                fit.offLine = true;
                fit.heldPair = pair;
                return;
            }
            fit.count = 0;
            appendPair(fit, fit.heldPair);
        }
    }
    fit.offLine = false;
    appendPair(fit, pair);
}

bool heardFrameAt(const HeardFit& fit, int64_t ns, double* frame) {
    if (fit.count == 0) {
        return false;
    }
    *frame = frameOnLine(fit, fitLine(fit), ns);
    return true;
}
