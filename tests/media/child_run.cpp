// Child processes for the tests: fork, run, report through a pipe, wait.
#include "tests/media/child_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

// The body's lines cross a pipe as newline-ended text, sent only once the body has returned, so a
// body that crashes loses its lines. The parent adds the last line itself from the wait status.
std::vector<std::string>
runInChild(const std::function<void(std::vector<std::string>& report)>& body) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {"pipe failed"};
    }
    // Fork copies unwritten stdio buffers, and the child flushes its own before leaving; without
    // this, pending output would appear twice.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::vector<std::string> report;
        body(report);
        std::string text;
        for (const std::string& line : report) {
            text += line + "\n";
        }
        for (size_t sent = 0; sent < text.size();) {
            ssize_t n = write(fds[1], text.data() + sent, text.size() - sent);
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
        std::fflush(nullptr);
        // Skips the exit handlers and static destructors inherited from the parent.
        _exit(0);
    }
    // While the parent holds a write end, its read loop would never see end of file.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // Waiting comes after draining the pipe, since a child blocked on a full pipe would never
    // exit.
    waitpid(child, &status, 0);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    lines.push_back(WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                      : "signal " + std::to_string(WTERMSIG(status)));
    return lines;
}

std::string reported(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines) {
        // The space is part of the match: "exit" finds "exit 0" but not "exited 0".
        if (line.compare(0, key.size() + 1, key + " ") == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}
