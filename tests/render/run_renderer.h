// Runs lanternfall-render as a separate process for the tests, in a scratch directory of
// their own (tests/support/processes.h), and reads back the pictures it writes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/processes.h"

struct RunResult {
    int status; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs the renderer with args in directory cwd, in the test's environment with the given
// entries ("NAME=value") set; waits for it.
RunResult runRenderer(const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& environment = {});

// Starts the renderer without waiting; its output goes to files in cwd, or its standard error
// to errFd when that is not -1.
pid_t startRenderer(const std::vector<std::string>& args, const std::string& cwd, int errFd = -1);

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // top row first
    const uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<size_t>(y) * width + x) * 3];
    }
};

// Reads a PNG; fails the calling test when it cannot.
Picture readPicture(const std::string& path);
