// Faults around the show: quit signals during a fullscreen run, no display, no audio device, a
// window squeezed to the smallest height and a minimized window. Each run has an Xvfb of its
// own; the fullscreen ones use an 800 x 600 screen, where the show's mode exists.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/reliability/show_process.h"
#include "shell/titles.h"

namespace {

const char* const desktopScreen = "800x600x24";
const int windowWaitMs = 30000;
const int exitWaitMs = 20000;

class ShowFault : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = makeWorkDir();
        std::string why;
        if (!writeShowData(dir, &why)) {
            GTEST_SKIP() << why;
        }
    }
    void TearDown() override {
        stopXServer(server);
        removeTree(dir);
    }
    // Starts an Xvfb and the show on it, answers the start question and waits for the window.
    pid_t startOnDisplay(const char* screen, bool fullscreen, const ShowOptions& extra = {}) {
        server = startXServer(screen);
        EXPECT_FALSE(server.display.empty());
        ShowOptions options = extra;
        options.display = server.display;
        pid_t pid = startShow(dir, options);
        EXPECT_TRUE(answerStartQuestion(server.display, fullscreen, dir + "/stderr.txt"))
            << errText();
        EXPECT_TRUE(waitForWindow(server.display, firstTitle, windowWaitMs, &window))
            << describeWindows(server.display) << "\n"
            << errText();
        return pid;
    }
    std::string errText() const {
        return readFile(dir + "/stderr.txt");
    }
    std::string dir;
    XServer server;
    XWindow window;
};

struct QuitSignal {
    const char* name;
    int number;
};

class QuitSignalTest : public ShowFault, public ::testing::WithParamInterface<QuitSignal> {};

TEST_P(QuitSignalTest, FullscreenRunEndsThroughTheTearDown) {
    pid_t show = startOnDisplay(desktopScreen, true);
    const std::string firstMode = screenDimensions(server.display);
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
    usleep(1000 * 1000);
    ASSERT_TRUE(isRunning(show));
    kill(show, GetParam().number);
    EXPECT_EQ(waitProgram(show, exitWaitMs), 0) << errText();
    EXPECT_EQ(screenDimensions(server.display), firstMode);
    EXPECT_TRUE(listWindows(server.display).empty());
    EXPECT_FALSE(hasSanitizerReport(errText())) << errText();
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest,
                         ::testing::Values(QuitSignal{"SIGTERM", SIGTERM},
                                           QuitSignal{"SIGINT", SIGINT}),
                         [](const ::testing::TestParamInfo<QuitSignal>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ShowFault, NoDisplayGivesAMessageAndStatusZero) {
    ShowOptions options; // DISPLAY unset
    pid_t show = startShow(dir, options);
    EXPECT_EQ(waitProgram(show, exitWaitMs), 0) << errText();
    const std::string err = errText();
    EXPECT_NE(err.find("Window Creation Error."), std::string::npos) << err;
    EXPECT_FALSE(hasSanitizerReport(err)) << err;
}

// An audio driver that cannot open: the show runs silent, with no message of its own.
TEST_F(ShowFault, NoAudioDeviceGivesTheSilentShow) {
    ShowOptions options;
    options.environment = {"SDL_AUDIODRIVER=no-such-driver"};
    pid_t show = startOnDisplay("1024x768x24", false, options);
    usleep(1500 * 1000);
    EXPECT_TRUE(isRunning(show));
    EXPECT_EQ(endWithEscape(server.display, window, show), 0) << errText();
    EXPECT_EQ(readFile(dir + "/stdout.txt"), "");
    EXPECT_FALSE(hasSanitizerReport(errText())) << errText();
}

// X gives no window a height of 0; the smallest it gives is 1. The loop must live on and still
// answer the keyboard.
TEST_F(ShowFault, WindowAtTheSmallestHeightKeepsTheLoopAlive) {
    pid_t show = startOnDisplay("1024x768x24", false);
    runOnDisplay(server.display, "xdotool windowsize --sync " + window.id + " 800 0");
    runOnDisplay(server.display, "xdotool windowsize --sync " + window.id + " 800 1");
    usleep(1000 * 1000);
    ASSERT_TRUE(waitForWindow(server.display, firstTitle, windowWaitMs, &window));
    EXPECT_LE(window.height, 1);
    const ProcessStats before = readProcessStats(show);
    usleep(1000 * 1000);
    EXPECT_TRUE(isRunning(show));
    EXPECT_GT(readProcessStats(show).cpuTicks, before.cpuTicks) << "the loop stopped";
    EXPECT_EQ(endWithEscape(server.display, window, show), 0) << errText();
    EXPECT_FALSE(hasSanitizerReport(errText())) << errText();
}

// Minimized (unmapped, as a window manager does it) the loop polls on without drawing: well
// below one core. Restored, it answers the keyboard again.
TEST_F(ShowFault, MinimizedWindowKeepsTheLoopAliveAndNotBusy) {
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const int measureSeconds = 3;
    // At most 40 % of one core while minimized.
    const long busyTicks = ticksPerSecond * measureSeconds * 4 / 10;
    pid_t show = startOnDisplay("1024x768x24", false);
    usleep(500 * 1000);
    runOnDisplay(server.display, "xdotool windowunmap --sync " + window.id);
    usleep(500 * 1000);
    const ProcessStats before = readProcessStats(show);
    usleep(measureSeconds * 1000 * 1000);
    const ProcessStats after = readProcessStats(show);
    EXPECT_TRUE(isRunning(show));
    EXPECT_LT(after.cpuTicks - before.cpuTicks, busyTicks);
    runOnDisplay(server.display, "xdotool windowmap --sync " + window.id);
    usleep(500 * 1000);
    EXPECT_EQ(endWithEscape(server.display, window, show), 0) << errText();
    EXPECT_FALSE(hasSanitizerReport(errText())) << errText();
}

} // namespace
