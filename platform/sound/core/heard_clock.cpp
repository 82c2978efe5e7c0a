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
// A pair this far off the line (in seconds of music) is a new start: the server reset its
// count or the output stalled.
const double jumpSeconds = 0.030;

const TimingPair& pairAt(const HeardFit& fit, int i) {
    return fit.pairs[(fit.first + i) % heardPairCapacity];
}

} // namespace

void resetHeardFit(HeardFit& fit, int rateHz) {
    fit.rateHz = rateHz;
    fit.first = 0;
    fit.count = 0;
}

void addHeardPair(HeardFit& fit, TimingPair pair) {
    if (fit.count > 0) {
        const TimingPair& newest = pairAt(fit, fit.count - 1);
        if (pair.ns < newest.ns + heardPairSpacingNs) {
            return;
        }
        double predicted = 0.0;
        heardFrameAt(fit, pair.ns, &predicted);
        if (std::fabs(static_cast<double>(pair.frame) - predicted) > jumpSeconds * fit.rateHz) {
            fit.count = 0;
        }
    }
    if (fit.count == heardPairCapacity) {
        fit.first = (fit.first + 1) % heardPairCapacity;
        --fit.count;
    }
    fit.pairs[(fit.first + fit.count) % heardPairCapacity] = pair;
    ++fit.count;
}

bool heardFrameAt(const HeardFit& fit, int64_t ns, double* frame) {
    if (fit.count == 0) {
        return false;
    }
    // Sums relative to the newest pair, in seconds and frames, to keep the doubles exact.
    const TimingPair& newest = pairAt(fit, fit.count - 1);
    double sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumXY = 0.0;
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
        ++used;
    }
    const double meanX = sumX / used;
    const double meanY = sumY / used;
    const double spread = sumXX - sumX * meanX;
    double slope = fit.rateHz;
    if (used > 1 && spread > 0.0) {
        slope = (sumXY - sumX * meanY) / spread;
    }
    slope = std::min(std::max(slope, fit.rateHz * (1.0 - maxRateDeviation)),
                     fit.rateHz * (1.0 + maxRateDeviation));
    const double x = static_cast<double>(ns - newest.ns) / nsPerSecond;
    *frame = static_cast<double>(newest.frame) + meanY + slope * (x - meanX);
    return true;
}
