// The show as a process under test: Xvfb, start, windows, keys, /proc figures, test data.
#include "tests/reliability/show_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "media/cards.h"
#include "media/music.h"
#include "tests/support/png_fixtures.h"
#include "shell/titles.h"

namespace {

const int pollMs = 50;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    pclose(pipe);
    return out;
}

int countEntries(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return -1;
    }
    int count = 0;
    while (dirent* entry = readdir(d)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(d);
    return count;
}

// The test track, encoded once per test process in a scratch directory removed at exit.
std::string trackDir;

void removeTrackDir() {
    removeTree(trackDir);
}

} // namespace

XServer startXServer(const std::string& screen) {
    XServer server;
    int fds[2];
    if (pipe(fds) != 0) {
        return server;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The project's one X server starter becomes the server (so this pid is the server's)
        // and says its display number on standard output, here the pipe.
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(fds[1], 1);
        dup2(null, 2);
        close(fds[1]);
        execlp("bash", "bash", LANTERNFALL_XVFB_SCRIPT, screen.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return server;
    }
    server.pid = pid;
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        stopXServer(server);
        return server;
    }
    server.display = ":" + number;
    return server;
}

void stopXServer(XServer& server) {
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
    server.pid = -1;
    server.display.clear();
}

int runOnDisplay(const std::string& display, const std::string& command) {
    std::string line = "DISPLAY=" + display + " " + command + " >/dev/null 2>&1";
    return std::system(line.c_str());
}

std::string screenDimensions(const std::string& display) {
    std::istringstream in(capture("DISPLAY=" + display + " xdpyinfo 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, value;
        if (words >> key >> value && key == "dimensions:") {
            return value;
        }
    }
    return "";
}

// Lines of `xwininfo -root -tree` for the root's children: 0xID "title": (...) WxH+X+Y ...
std::vector<XWindow> listWindows(const std::string& display) {
    std::vector<XWindow> windows;
    std::istringstream in(capture("DISPLAY=" + display + " xwininfo -root -children 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        size_t open = line.find(" \"");
        size_t close = line.find("\": ");
        if (line.find("0x") == std::string::npos || open == std::string::npos ||
            close == std::string::npos || close <= open) {
            continue;
        }
        XWindow window;
        std::istringstream head(line);
        head >> window.id;
        window.title = line.substr(open + 2, close - open - 2);
        size_t geometry = line.find(")  ", close);
        if (geometry != std::string::npos) {
            std::sscanf(line.c_str() + geometry + 3, "%dx%d", &window.width, &window.height);
        }
        windows.push_back(window);
    }
    return windows;
}

std::string describeWindows(const std::string& display) {
    std::string text = "windows:";
    for (const XWindow& window : listWindows(display)) {
        text += " \"" + window.title + "\" " + std::to_string(window.width) + "x" +
                std::to_string(window.height);
    }
    return text;
}

bool waitForWindow(const std::string& display, const std::string& title, int timeoutMs,
                   XWindow* found) {
    for (int waited = 0; waited <= timeoutMs; waited += pollMs) {
        for (const XWindow& window : listWindows(display)) {
            if (window.title == title) {
                if (found != nullptr) {
                    *found = window;
                }
                return true;
            }
        }
        sleepMs(pollMs);
    }
    return false;
}

// The loop reads held keys between messages, so a key is pressed, held, then released.
void holdKeys(const std::string& display, const XWindow& window,
              const std::vector<std::string>& keys, int holdMs) {
    runOnDisplay(display, "xdotool windowfocus --sync " + window.id);
    std::string names;
    for (const std::string& key : keys) {
        names += " " + key;
    }
    runOnDisplay(display, "xdotool keydown" + names);
    sleepMs(holdMs);
    runOnDisplay(display, "xdotool keyup" + names);
}

pid_t startShow(const std::string& cwd, const ShowOptions& options) {
    ProgramRun run;
    run.argv = {LANTERNFALL_SHOW_BIN};
    run.cwd = cwd;
    run.environment = {options.display.empty() ? "DISPLAY" : "DISPLAY=" + options.display,
                       "SDL_AUDIODRIVER=dummy"};
    run.environment.insert(run.environment.end(), options.environment.begin(),
                           options.environment.end());
    run.outPath = "stdout.txt";
    run.errPath = "stderr.txt";
    run.obeyFileModes = options.obeyFileModes;
    return startProgram(run);
}

int endWithEscape(const std::string& display, const XWindow& window, pid_t pid) {
    const int tries = 3;
    const int waitMs = 6000;
    for (int i = 0; i < tries; ++i) {
        holdKeys(display, window, {"Escape"}, 200);
        int status = 0;
        for (int waited = 0; waited <= waitMs; waited += pollMs) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            sleepMs(pollMs);
        }
    }
    return waitProgram(pid, 0);
}

namespace {

// True while a window with this id is still there after timeoutMs.
bool waitWhileWindow(const std::string& display, const std::string& id, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += pollMs) {
        bool present = false;
        for (const XWindow& window : listWindows(display)) {
            present = present || window.id == id;
        }
        if (!present) {
            return false;
        }
        sleepMs(pollMs);
    }
    return true;
}

// The box is up and no window of the show has come yet (a key now cannot reach the show).
bool boxStillAsking(const std::string& display, const std::string& id) {
    bool box = false;
    for (const XWindow& window : listWindows(display)) {
        if (window.title == firstTitle || window.title == fallbackCaption) {
            return false;
        }
        box = box || window.id == id;
    }
    return box;
}

} // namespace

bool answerStartQuestion(const std::string& display, bool fullscreen,
                         const std::string& stderrPath) {
    XWindow box;
    if (waitForWindow(display, startCaption, 15000, &box)) {
        // The box is listed once created, which may be before it takes keys: answer again
        // while it stays up.
        const int tries = 4;
        const int settleMs = 300;
        const std::string key = fullscreen ? "Return" : "Escape";
        for (int i = 0; i < tries && boxStillAsking(display, box.id); ++i) {
            sleepMs(settleMs);
            if (!boxStillAsking(display, box.id)) {
                break;
            }
            // The key goes out only when the box took the focus: once it is gone, the key
            // would reach whatever window has the focus next, the show's own included.
            runOnDisplay(display, "xdotool windowfocus --sync " + box.id +
                                      " && DISPLAY=" + display + " xdotool key " + key);
            waitWhileWindow(display, box.id, 3000);
        }
        return true;
    }
    // Where no box can be shown the platform writes the question to standard error and takes
    // the first answer, Yes: a fullscreen mode that the screen lacks then asks again.
    if (readFile(stderrPath).find(std::string(startCaption) + ": ") == std::string::npos) {
        return false;
    }
    if (waitForWindow(display, fallbackCaption, 3000, &box)) {
        holdKeys(display, box, {"Return"}, 100);
    }
    return true;
}

ProcessStats readProcessStats(pid_t pid) {
    ProcessStats stats;
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream status(base + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> stats.rssKb;
        }
        status.ignore(1 << 16, '\n');
    }
    stats.descriptors = countEntries(base + "/fd");
    stats.threads = countEntries(base + "/task");
    // Fields 14 and 15 of stat, counted after the parenthesised command name.
    std::string stat = readFile(base + "/stat");
    size_t end = stat.rfind(')');
    if (end != std::string::npos) {
        std::istringstream fields(stat.substr(end + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) {
                utime = std::atol(field.c_str());
            } else if (i == 15) {
                stime = std::atol(field.c_str());
            }
        }
        stats.cpuTicks = utime + stime;
    }
    return stats;
}

void writeCard(const std::string& path, uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t colour[3] = {red, green, blue};
    writeCardPicture(path, colour, colour);
}

// The track is encoded once per test process and copied into each data directory.
bool writeShowData(const std::string& dir, std::string* why) {
    static std::string track;
    if (track.empty()) {
        trackDir = makeWorkDir();
        std::atexit(removeTrackDir);
        std::string path = trackDir + "/track.mp3";
        std::string command = "ffmpeg -nostdin -loglevel error -f lavfi -i "
                              "sine=frequency=330:duration=30 -ac 2 -ar " +
                              std::to_string(mixingRateHz) + " -b:a 96k '" + path +
                              "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            *why = "ffmpeg could not encode the test track";
            return false;
        }
        track = path;
    }
    mkdir((dir + "/data").c_str(), 0755);
    std::string copy = "cp '" + track + "' '" + dir + "/data/" + musicFileName + "'";
    if (std::system(copy.c_str()) != 0) {
        *why = "could not copy the test track";
        return false;
    }
    // A colour of its own for each card.
    const int colours[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}};
    for (int i = 0; i < 4; ++i) {
        writeCard(dir + "/data/" + cardFileNames[i], colours[i][0], colours[i][1], colours[i][2]);
    }
    return true;
}

std::string makeWorkDir() {
    return makeScratchDir("lf-reliability");
}

bool hasSanitizerReport(const std::string& text) {
    // The markers the end-to-end scripts look for too (tests/support/x11_windows.sh).
    std::ifstream markers(LANTERNFALL_SANITIZER_MARKERS);
    std::string marker;
    int markersRead = 0;
    while (std::getline(markers, marker)) {
        if (marker.empty()) {
            continue;
        }
        ++markersRead;
        if (text.find(marker) != std::string::npos) {
            return true;
        }
    }
    if (markersRead == 0) {
        // A check with nothing to look for would pass every run.
        std::fprintf(stderr, "no sanitizer report markers in %s\n", LANTERNFALL_SANITIZER_MARKERS);
        std::abort();
    }
    return false;
}
