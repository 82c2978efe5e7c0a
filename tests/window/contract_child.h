// The native backends' side of a contract case where no box can be shown: a forked child of its
// own, its standard error caught in a file and reported line by line.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/processes.h"

// Runs prepare and then body in a child; reports as contractRunWithoutViewer does.
inline std::vector<std::string>
runCatchingStandardError(const std::function<void()>& prepare,
                         const std::function<void(std::vector<std::string>& report)>& body) {
    return runInChild([&](std::vector<std::string>& report) {
        prepare();
        FILE* caught = std::tmpfile();
        std::fflush(stderr);
        dup2(fileno(caught), STDERR_FILENO);
        body(report);
        std::fflush(stderr);
        std::rewind(caught);
        char line[256] = {};
        if (std::fgets(line, sizeof line, caught) != nullptr) {
            std::string text = line;
            // The whole line, ended as a line: the report keeps only what comes before.
            report.push_back("stderr " + text.substr(0, text.find('\n')));
            report.push_back(std::string("ended ") +
                             (text.back() == '\n' ? "with a line end" : "without"));
        }
    });
}
