// Progress bar: one line of standard error redrawn in place with a carriage return.
#include "render/progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

const int barCells = 30;
const std::chrono::milliseconds redrawEvery(100);

void drawBar(const Progress& progress, int64_t done, double seconds) {
    char bar[barCells + 1];
    // Multiplying before dividing keeps the integer fraction: 50 of 200 frames gives 1500 / 200 =
    // 7 cells, and 199 of 200 still gives 29, so the bar fills only at the last frame. A zero
    // total would divide by zero.
    const int filled = progress.total > 0 ? static_cast<int>(done * barCells / progress.total) : 0;
    for (int i = 0; i < barCells; ++i) {
        bar[i] = i < filled ? '#' : '.';
    }
    bar[barCells] = '\0';
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    // Adding 0.5 rounds to the nearest second: 100 frames left at 8 fps is 12.5 s, shown as 0:13.
    const long left = fps > 0 ? static_cast<long>((progress.total - done) / fps + 0.5) : 0;
    std::fprintf(stderr, "\r[%s] %lld/%lld frames  %.1f fps  %ld:%02ld left ", bar,
                 static_cast<long long>(done), static_cast<long long>(progress.total), fps,
                 left / 60, left % 60);
    std::fflush(stderr);
}

} // namespace

void startProgress(Progress* progress, int64_t total) {
    progress->shown = isatty(STDERR_FILENO) == 1;
    progress->total = total;
    // Counting from the start leaves the first 100 ms without a bar, unless the last frame comes
    // sooner.
    progress->start = progress->lastDrawn = std::chrono::steady_clock::now();
}

void showProgress(Progress* progress, int64_t done) {
    if (!progress->shown) {
        return;
    }
    auto now = std::chrono::steady_clock::now();
    if (done < progress->total && now - progress->lastDrawn < redrawEvery) {
        return;
    }
    progress->lastDrawn = now;
    drawBar(*progress, done, std::chrono::duration<double>(now - progress->start).count());
}

void endProgress(Progress* progress) {
    if (progress->shown) {
        // Return to column 0 first, since the escape sequence erases only from the cursor
        // rightwards.
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}
