// Runs lanternfall-render as a separate process for the tests, in a scratch directory of
// their own, with fixture data directories made from pictures of known colours.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct RunResult {
    int status; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// A fresh empty directory under the system's temporary directory, removed by removeTree.
std::string makeScratchDir();
void removeTree(const std::string& path);

// Runs the renderer with args in directory cwd, in the test's environment with the given
// entries ("NAME=value") set; waits for it.
RunResult runRenderer(const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& environment = {});

// Starts the renderer without waiting; its output goes to files in cwd, or its standard error
// to errFd when that is not -1.
pid_t startRenderer(const std::vector<std::string>& args, const std::string& cwd, int errFd = -1);
int waitStatus(pid_t pid);

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // top row first
    const uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<size_t>(y) * width + x) * 3];
    }
};

// Reads a PNG; fails the calling test when it cannot.
Picture readPicture(const std::string& path);

// Writes a 64 x 64 card picture: its top half topColour, its bottom half bottomColour.
void writeCardPicture(const std::string& path, const uint8_t topColour[3],
                      const uint8_t bottomColour[3]);

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
std::vector<std::string> listDir(const std::string& path);
