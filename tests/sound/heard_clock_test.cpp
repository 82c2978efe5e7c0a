// The heard clock's fit against timing pairs of known truth: a server that reports once per
// quantum, one whose reports jitter, one whose clock runs a little fast, one with a single late
// report, one that loses a cycle, and one that restarts its count. Read densely, the clock
// never goes back, never jumps at a report, and stays within 1 ms of the true position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "media/music.h"
#include "platform/sound/core/heard_clock.h"

namespace {

const int rateHz = mixingRateHz;
const int64_t nsPerMs = 1000000;
const double framesPerMs = rateHz / 1000.0;
// Reading every 0.25 ms, 3 s long.
const int64_t readEveryNs = 250000;
const int64_t runNs = 3000 * nsPerMs;
// The most the clock may step beyond the time passed between two readings: a quarter of the
// smallest step the show can see (1 ms). Following the last report alone steps by its jitter.
const double maxStepLeadMs = 0.25;
const double maxErrorMs = 1.0;

struct ServerCase {
    const char* name;
    int64_t reportEveryNs;
    // The true frame heard at ns, and the frame the server reports for it.
    std::function<double(int64_t)> truth;
    std::function<double(int64_t, int)> report; // report index for jitter
    int64_t settleNs; // after a restart the clock may take this long to find the line again
};

void PrintTo(const ServerCase& server, std::ostream* out) {
    *out << server.name;
}

double nominal(int64_t ns) {
    return static_cast<double>(ns) * rateHz / 1e9;
}

class HeardClockTest : public ::testing::TestWithParam<ServerCase> {};

TEST_P(HeardClockTest, FollowsTheServerSmoothlyAndNeverBack) {
    const ServerCase& server = GetParam();
    HeardFit fit;
    resetHeardFit(fit, rateHz);
    int64_t nextReport = 0;
    int reports = 0;
    bool read = false;
    double last = 0.0;
    int64_t lastNs = 0;
    double worstErrorMs = 0.0, worstLeadMs = 0.0;
    for (int64_t ns = 0; ns < runNs; ns += readEveryNs) {
        while (nextReport <= ns) {
            addHeardPair(fit, {static_cast<int64_t>(std::floor(server.report(nextReport, reports))),
                               nextReport});
            nextReport += server.reportEveryNs;
            ++reports;
        }
        double frame = 0.0;
        ASSERT_TRUE(heardFrameAt(fit, ns, &frame));
        if (ns >= server.settleNs) {
            worstErrorMs =
                std::max(worstErrorMs, std::fabs(frame - server.truth(ns)) / framesPerMs);
            if (read && lastNs >= server.settleNs) {
                ASSERT_GE(frame, last) << "at " << ns / nsPerMs << " ms";
                const double leadMs =
                    (frame - last) / framesPerMs - static_cast<double>(ns - lastNs) / nsPerMs;
                worstLeadMs = std::max(worstLeadMs, leadMs);
            }
        }
        read = true;
        last = frame;
        lastNs = ns;
    }
    EXPECT_LE(worstErrorMs, maxErrorMs);
    EXPECT_LE(worstLeadMs, maxStepLeadMs);
}

// A server that restarts its count at 1 s: the clock follows the new line.
const int64_t restartNs = 1000 * nsPerMs;
const double restartFrames = 5000.0;

double restarted(int64_t ns) {
    return ns < restartNs ? nominal(ns) : nominal(ns - restartNs) + restartFrames;
}

const double quantumFrames = 1024.0 * rateHz / 48000.0;

double lostCycle(int64_t ns) {
    return ns < restartNs ? nominal(ns) : nominal(ns) - quantumFrames;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, HeardClockTest,
    ::testing::Values(
        // Reports at each quantum of 1024 frames at 48 kHz, exact.
        ServerCase{"quantum", 21333333, nominal, [](int64_t ns, int) { return nominal(ns); }, 0},
        // Reports every 10 ms, each up to 0.6 ms early or late.
        ServerCase{"jitter", 10 * nsPerMs, nominal,
                   [](int64_t ns, int i) {
                       return nominal(ns) + framesPerMs * 0.6 * ((i * 7919 % 13) / 6.0 - 1.0);
                   },
                   0},
        // A server clock 0.2 % fast against the steady clock.
        ServerCase{"fastClock", 5 * nsPerMs, [](int64_t ns) { return nominal(ns) * 1.002; },
                   [](int64_t ns, int) { return nominal(ns) * 1.002; }, 0},
        // One report 40 ms late, as from a reader the scheduler held: the clock does not follow.
        ServerCase{"oneLateReport", 10 * nsPerMs, nominal,
                   [](int64_t ns, int i) { return nominal(ns) - (i == 50 ? 40 * framesPerMs : 0); },
                   0},
        // The server loses a cycle at 1 s: what it reports as heard falls back by a quantum of
        // 1024 frames at 48 kHz. The clock follows within two reports.
        ServerCase{"lostCycle", 21333333, lostCycle, [](int64_t ns, int) { return lostCycle(ns); },
                   restartNs + 2 * 21333333},
        // The count restarts; the clock is checked from 50 ms after.
        ServerCase{"restart", 20 * nsPerMs, restarted,
                   [](int64_t ns, int) { return restarted(ns); }, restartNs + 50 * nsPerMs}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.name); });

// With no pair the clock has nothing to tell; one pair runs on at the nominal rate.
TEST(HeardClockStartTest, NothingBeforeThePairThenTheNominalRate) {
    HeardFit fit;
    resetHeardFit(fit, rateHz);
    double frame = 0.0;
    EXPECT_FALSE(heardFrameAt(fit, 0, &frame));
    addHeardPair(fit, {1000, 10 * nsPerMs});
    ASSERT_TRUE(heardFrameAt(fit, 20 * nsPerMs, &frame));
    EXPECT_NEAR(frame, 1000 + 10 * framesPerMs, 0.5);
}

} // namespace
