// A long run: 50 F1 toggles with M and N held between them, then Escape. Memory, descriptors
// and threads must not grow from the 5th toggle to the 50th beyond small bounds, no window may
// outlive the show, and the display must end in its first mode.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/reliability/show_process.h"
#include "shell/titles.h"

namespace {

const int toggles = 50;
const int baselineToggle = 5;
// Growth allowed from the 5th toggle to the 50th: RSS in KiB, descriptors, threads.
const long rssGrowthKb = 16 * 1024;
const int descriptorGrowth = 2;
const int threadGrowth = 1;

// One F1 press, held long enough for a slow frame (sanitizer builds) to see it, and retried when
// no new window came; true once a new window with the toggled title is up, in *window.
bool toggleOnce(const std::string& display, XWindow* window) {
    const int tries = 3;
    const int holdMs = 300;
    const int waitMs = 8000;
    const int pollMs = 50;
    const std::string oldId = window->id;
    for (int i = 0; i < tries; ++i) {
        holdKeys(display, *window, {"F1"}, holdMs);
        for (int waited = 0; waited <= waitMs; waited += pollMs) {
            for (const XWindow& candidate : listWindows(display)) {
                if (candidate.title == toggledTitle && candidate.id != oldId) {
                    *window = candidate;
                    return true;
                }
            }
            usleep(pollMs * 1000);
        }
    }
    return false;
}

TEST(ShowSoak, FiftyTogglesWithSeeksGrowNothing) {
    const std::string dir = makeWorkDir();
    std::string why;
    if (!writeShowData(dir, &why)) {
        removeTree(dir);
        GTEST_SKIP() << why;
    }
    XServer server = startXServer("800x600x24");
    ASSERT_FALSE(server.display.empty());
    const std::string firstMode = screenDimensions(server.display);
    ShowOptions options;
    options.display = server.display;
    pid_t show = startShow(dir, options);
    ASSERT_TRUE(answerStartQuestion(server.display, false, dir + "/stderr.txt"));
    XWindow window;
    ASSERT_TRUE(waitForWindow(server.display, firstTitle, 30000, &window));
    ProcessStats baseline;
    for (int toggle = 1; toggle <= toggles; ++toggle) {
        ASSERT_TRUE(toggleOnce(server.display, &window))
            << "toggle " << toggle << ": " << readFile(dir + "/stderr.txt");
        holdKeys(server.display, window, {"m", "n"}, 150);
        if (toggle == baselineToggle) {
            baseline = readProcessStats(show);
        }
    }
    const ProcessStats last = readProcessStats(show);
    EXPECT_LE(last.rssKb - baseline.rssKb, rssGrowthKb);
    EXPECT_LE(last.descriptors - baseline.descriptors, descriptorGrowth);
    EXPECT_LE(last.threads - baseline.threads, threadGrowth);
    EXPECT_EQ(endWithEscape(server.display, window, show), 0);
    EXPECT_TRUE(listWindows(server.display).empty());
    EXPECT_EQ(screenDimensions(server.display), firstMode);
    const std::string err = readFile(dir + "/stderr.txt");
    EXPECT_FALSE(hasSanitizerReport(err)) << err;
    std::printf("toggle %d: %ld KiB, %d fds, %d threads; toggle %d: %ld KiB, %d fds, %d threads\n",
                baselineToggle, baseline.rssKb, baseline.descriptors, baseline.threads, toggles,
                last.rssKb, last.descriptors, last.threads);
    stopXServer(server);
    removeTree(dir);
}

} // namespace
