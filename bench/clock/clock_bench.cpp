// Measures the music clock against SDL's disk audio driver: polls the position about every
// millisecond while the track plays and compares it with the monotonic clock and with the
// frames the device had received. Ends with the music still playing, as the show does.
// Usage: lanternfall-clock [TRACK.mp3 [SECONDS]]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "media/music.h"
#include "platform/sound/sound.h"

namespace {

const int rateHz = mixingRateHz;
const unsigned int streamMode = FSOUND_LOADMEMORY | FSOUND_MPEGACCURATE | FSOUND_DEFAULT_FORMAT;
const int bytesPerFrame = 4;
// The targets: no step back, no step over 5 ms, the position within one device buffer + 2 ms
// of the frames received.
const double maxStepMs = 5.0;
const double offsetSlackMs = 2.0;

struct Poll {
    int positionMs;
    int64_t receivedFrames;
    double atMs;
};

int64_t fileFrames(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) / bytesPerFrame : 0;
}

double steadyMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A position read with no device write between the two sizes around it, and timed to within
// a fraction of a millisecond (a reading that the scheduler interrupts is taken again).
Poll poll(FSOUND_STREAM* stream, const std::string& out) {
    const double tightMs = 0.25;
    for (;;) {
        double before = steadyMs();
        int64_t frames = fileFrames(out);
        int position = FSOUND_Stream_GetTime(stream);
        bool unchanged = fileFrames(out) == frames;
        double after = steadyMs();
        if (unchanged && after - before < tightMs) {
            return {position, frames, (before + after) / 2.0};
        }
    }
}

// The device buffer: the growth seen most often between two sizes (a write can show half-way
// through, between the system calls of one buffered write).
int64_t deviceBuffer(const std::vector<Poll>& polls) {
    std::vector<int64_t> growths;
    for (size_t i = 1; i < polls.size(); ++i) {
        if (polls[i].receivedFrames > polls[i - 1].receivedFrames) {
            growths.push_back(polls[i].receivedFrames - polls[i - 1].receivedFrames);
        }
    }
    std::sort(growths.begin(), growths.end());
    int64_t best = 0;
    size_t bestCount = 0;
    for (size_t i = 0; i < growths.size();) {
        size_t j = i;
        while (j < growths.size() && growths[j] == growths[i]) {
            ++j;
        }
        if (j - i > bestCount) {
            best = growths[i];
            bestCount = j - i;
        }
        i = j;
    }
    return best;
}

// The first frame of the first block that is not silence: where the music began.
int64_t musicStart(const std::string& out, int64_t buffer) {
    std::ifstream in(out, std::ios::binary);
    std::vector<int16_t> block(static_cast<size_t>(buffer) * 2);
    for (int64_t at = 0;; at += buffer) {
        if (!in.read(reinterpret_cast<char*>(block.data()),
                     static_cast<std::streamsize>(block.size() * 2))) {
            return -1;
        }
        if (std::any_of(block.begin(), block.end(), [](int16_t s) { return s != 0; })) {
            return at;
        }
    }
}

double msOfFrames(int64_t frames) {
    return static_cast<double>(frames) * 1000.0 / rateHz;
}

struct Spread {
    double low = 1e300, high = -1e300, sum = 0.0, squares = 0.0;
    int count = 0;
    void add(double value) {
        low = std::min(low, value);
        high = std::max(high, value);
        sum += value;
        squares += value * value;
        ++count;
    }
    double mean() const {
        return count > 0 ? sum / count : 0.0;
    }
    double deviation() const {
        return count > 1 ? std::sqrt(std::max(0.0, squares / count - mean() * mean())) : 0.0;
    }
};

} // namespace

int main(int argc, char** argv) {
    std::string trackPath = argc > 1 ? argv[1] : std::string("data/") + musicFileName;
    double seconds = argc > 2 ? std::atof(argv[2]) : 8.0;
    std::ifstream in(trackPath, std::ios::binary);
    std::vector<char> track((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (track.empty()) {
        std::fprintf(stderr, "cannot read %s\n", trackPath.c_str());
        return 1;
    }
    char outName[] = "/tmp/lanternfall-clock-XXXXXX";
    int fd = mkstemp(outName);
    if (fd < 0) {
        return 1;
    }
    close(fd);
    std::string out = outName;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    if (FSOUND_Init(rateHz, 32, 0) != 1) {
        std::fprintf(stderr, "no disk audio device\n");
        return 1;
    }
    FSOUND_STREAM* stream =
        FSOUND_Stream_Open(track.data(), streamMode, 0, static_cast<int>(track.size()));
    int channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 1);
    if (stream == nullptr || channel < 0) {
        std::fprintf(stderr, "cannot play %s\n", trackPath.c_str());
        return 1;
    }
    FSOUND_SetPaused(channel, 0);

    std::vector<Poll> polls;
    double end = steadyMs() + seconds * 1000.0;
    while (steadyMs() < end) {
        polls.push_back(poll(stream, out));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int64_t buffer = deviceBuffer(polls);
    int64_t start = buffer > 0 ? musicStart(out, buffer) : -1;
    unlink(out.c_str());
    if (start < 0) {
        std::fprintf(stderr, "no music reached the device\n");
        return 1;
    }
    double largestStep = 0.0, largestGap = 0.0;
    int backward = 0;
    Spread drift, offset;
    for (size_t i = 0; i < polls.size(); ++i) {
        if (i > 0) {
            double step = polls[i].positionMs - polls[i - 1].positionMs;
            largestStep = std::max(largestStep, step);
            backward += step < 0 ? 1 : 0;
            double gap = polls[i].atMs - polls[i - 1].atMs;
            largestGap = std::max(largestGap, gap);
            drift.add(step - gap);
        }
        if (polls[i].receivedFrames > start) {
            offset.add(msOfFrames(polls[i].receivedFrames - start) - polls[i].positionMs);
        }
    }
    double bufferMs = msOfFrames(buffer);
    // A step is the clock's own when it goes beyond the time that passed between two polls (a
    // poll that the scheduler delays sees a longer, honest step).
    bool met = backward == 0 && drift.high <= maxStepMs && offset.low >= -offsetSlackMs &&
               offset.high <= bufferMs + offsetSlackMs;
    std::printf("polls %zu over %.1f s, device buffer %lld frames (%.1f ms)\n", polls.size(),
                seconds, static_cast<long long>(buffer), bufferMs);
    std::printf("largest step %.0f ms (largest gap between polls %.1f ms), backward steps %d\n",
                largestStep, largestGap, backward);
    std::printf("step - monotonic time: min %.2f ms, max %.2f ms, mean %.3f ms, sd %.3f ms\n",
                drift.low, drift.high, drift.mean(), drift.deviation());
    std::printf("frames received - position: min %.2f ms, max %.2f ms, mean %.2f ms\n", offset.low,
                offset.high, offset.mean());
    std::printf("targets (no step back, step - time <= %.0f ms, offset within %.1f ms): %s\n",
                maxStepMs, bufferMs + offsetSlackMs, met ? "met" : "NOT met");
    // The music plays on into the process's end, as in the show.
    return met ? 0 : 1;
}
