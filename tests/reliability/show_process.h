// Runs the show as a separate process for the reliability tests: an Xvfb of its own per test,
// the show started in a fresh working directory, its windows found, keys held on them, and its
// memory, descriptors, threads and CPU time read from /proc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/processes.h"

// One Xvfb on a display number it picks itself; display is empty when it could not start.
struct XServer {
    pid_t pid = -1;
    std::string display; // ":N"
};

XServer startXServer(const std::string& screen);
void stopXServer(XServer& server);
// "WIDTHxHEIGHT" of the screen, as xdpyinfo reports it.
std::string screenDimensions(const std::string& display);

struct XWindow {
    std::string id; // 0x... as xwininfo gives it
    std::string title;
    int width = 0, height = 0;
};

// The top-level windows with a title.
std::vector<XWindow> listWindows(const std::string& display);
// The titles and sizes of the top-level windows, for failure messages.
std::string describeWindows(const std::string& display);
// Waits up to timeoutMs for a window with this exact title.
bool waitForWindow(const std::string& display, const std::string& title, int timeoutMs,
                   XWindow* found);
// Focuses the window, presses each key, holds them all for holdMs and releases them.
void holdKeys(const std::string& display, const XWindow& window,
              const std::vector<std::string>& keys, int holdMs);
// Runs an X client command line (xdotool ...) against display; returns its exit status.
int runOnDisplay(const std::string& display, const std::string& command);

struct ShowOptions {
    std::string display;                  // empty: DISPLAY unset
    std::vector<std::string> environment; // extra "NAME=value" entries
    // Run without the capabilities that let root pass over file modes (CAP_DAC_OVERRIDE,
    // CAP_DAC_READ_SEARCH), staying root: a file of mode 0 is unreadable to the show, wherever
    // the project lies.
    bool obeyFileModes = false;
};

// Starts the show in cwd; its standard output and error go to cwd/stdout.txt and
// cwd/stderr.txt. Wait for it with waitProgram.
pid_t startShow(const std::string& cwd, const ShowOptions& options);

// Holds Escape on the window until the show ends (a few tries); returns its exit status as
// waitProgram does.
int endWithEscape(const std::string& display, const XWindow& window, pid_t pid);

// Answers the start question ("Start FullScreen?"): Return for Yes, Escape for No. When the
// box could not be shown (the question is then on the show's standard error, answered Yes), a
// fallback question that follows is answered Yes. Returns false when neither happened.
bool answerStartQuestion(const std::string& display, bool fullscreen,
                         const std::string& stderrPath);

struct ProcessStats {
    long rssKb = 0;
    int descriptors = 0;
    int threads = 0;
    long cpuTicks = 0; // user + system, in clock ticks
};
ProcessStats readProcessStats(pid_t pid);

// The test data: a 30 s track and four 64 x 64 single-colour cards written into dir/data.
// Returns false (with the reason in *why) when the encoder is missing.
bool writeShowData(const std::string& dir, std::string* why);
void writeCard(const std::string& path, uint8_t red, uint8_t green, uint8_t blue);

// A fresh working directory for one run of the show, readable by every user.
std::string makeWorkDir();
// True when a sanitizer (address, leak, undefined behaviour) reported in the text.
bool hasSanitizerReport(const std::string& text);
