// The heard clock: from the recent timing pairs of a device (frames heard, steady-clock time),
// the frame heard at any moment near them. A least-squares line of frames over time through
// the recent pairs, its slope held near the nominal rate, so that the clock neither steps at
// the server's quantum boundaries nor follows one late report.
#pragma once

#include <cstdint>

struct TimingPair {
    int64_t frame; // device frames heard
    int64_t ns;    // steady-clock time at which that was true
};

// Pairs kept: with pairs at least heardPairSpacingNs apart, a quarter second of them.
const int heardPairCapacity = 64;

struct HeardFit {
    int rateHz;
    TimingPair pairs[heardPairCapacity]; // a ring, oldest first from `first`
    int first;
    int count;
    bool offLine;        // a pair far off the line is held until the next one
    TimingPair heldPair; // that pair
};

void resetHeardFit(HeardFit& fit, int rateHz);

// Adds a pair. One no later than the newest, or too close after it, is left out. One that lands
// off the line, by more than the line's own scatter allows, is held back: when the next pair
// agrees with it (the server lost a cycle or restarted its count) the fit starts anew from the
// two; otherwise it was a late report and is dropped.
void addHeardPair(HeardFit& fit, TimingPair pair);

// The device frame heard at ns, fractional; false while the fit holds no pair.
bool heardFrameAt(const HeardFit& fit, int64_t ns, double* frame);
