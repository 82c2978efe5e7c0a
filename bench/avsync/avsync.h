// The arithmetic of the picture-and-sound measurement: the wall time of a recording from the
// arrival of its reads, the track position heard along it, the show time of a captured picture,
// and the offsets between the two with their spread. Times are steady-clock nanoseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// One read of the recording: the audio frames received in total once it returned, and the
// steady-clock time of its return.
struct Arrival {
    int64_t frames;
    int64_t atNs;
};

// A position seen at a wall time: the show time of the picture on screen, or the track
// position heard, in milliseconds.
struct TimedPosition {
    int64_t atNs;
    double ms;
};

// Where a piece of recording fits the track best: the track sample of its first sample and
// the normalised correlation there (1 for an exact copy, at any gain).
struct TrackMatch {
    int64_t position;
    double correlation;
};

struct Spread {
    double medianMs;
    double lowMs;  // 5th percentile
    double highMs; // 95th percentile
};

// The samples (at fromHz) at toHz, by a windowed sinc that delays nothing: output sample i is
// the band-limited signal at input time i * fromHz / toHz.
std::vector<float> resampled(const std::vector<float>& samples, int fromHz, int toHz);

// The wall time at which frame 0 of the recording arrived, by the lower envelope of the
// arrivals: a read returns at or after its last frame came in, never before. The reads of the
// recording's first recordingStartNs are left out where later ones exist: a server may hand
// out a first chunk before its stream runs live (PipeWire's PulseAudio server does, one
// quantum 15 ms ahead of the flow that follows, which would date every sample too early).
const int64_t recordingStartNs = 100000000;
int64_t recordingOriginNs(const std::vector<Arrival>& arrivals, int rateHz);

// The best fit of piece (length samples) in track with its first sample at track sample from
// to to (both included, clipped to the track); position -1 when no position fits.
TrackMatch matchPiece(const float* piece, size_t length, const std::vector<float>& track,
                      int64_t from, int64_t to);

// The track position heard along a recording (mono, rateHz, the track at the same rate), one
// per hop samples: each piece of pieceSamples is sought within followSamples of where the one
// before leads, the first within searchSamples of firstGuess(atNs) (a track sample). A piece
// that fits no better than minCorrelation (silence, a gap, a jump) is left out and the next is
// sought afresh around firstGuess.
struct HeardSearch {
    int rateHz;
    int pieceSamples;
    int hopSamples;
    int searchSamples;
    int followSamples;
    double minCorrelation;
};
std::vector<TimedPosition> trackHeard(const std::vector<float>& recording, int64_t originNs,
                                      const std::vector<float>& track, const HeardSearch& search,
                                      const std::function<int64_t(int64_t atNs)>& firstGuess);

// The integer time in [from, to] where cost is least: every coarseStep first, then each time
// within one coarse step of the best coarse time. Times whose cost ties with the least are
// one answer when they are next to each other and at most maxTieMs apart (a picture that
// holds still for a few milliseconds of show), given as their middle; otherwise the least
// cost names no one time (a black picture, a still stretch of the show) and time is -1.
struct LeastCost {
    int32_t time;
    double cost;
};
LeastCost leastCostTime(const std::function<double(int32_t)>& cost, int32_t from, int32_t to,
                        int32_t coarseStep, int32_t maxTieMs);

// The picture minus the sound at each picture's wall time, the heard position interpolated
// between the two heard samples around it (pictures with no heard sample within maxGapNs on
// each side are left out).
std::vector<double> offsetsMs(const std::vector<TimedPosition>& pictures,
                              const std::vector<TimedPosition>& heard, int64_t maxGapNs);

// Median, 5th and 95th percentiles (linear between order statistics); all 0 for no values.
Spread spreadOf(std::vector<double> values);
