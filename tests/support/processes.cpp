// Child processes and scratch directories of the tests: fork and exec with the run's working
// directory, environment and files; fork alone with a report pipe; directories made with
// mkdtemp and removed depth first.
#include "tests/support/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

const int pollMs = 50;
const int cannotExec = 127;
const int cannotSetUp = 126;
const mode_t scratchMode = 0755;

// Opens path on descriptor fd; false when it cannot.
bool openOn(const std::string& path, int flags, int fd) {
    // The mode counts only when flags hold O_CREAT, and the umask still applies to it.
    const int opened = open(path.c_str(), flags, 0644);
    if (opened < 0) {
        return false;
    }
    // open hands out the lowest free descriptor, which is fd itself if that was closed. Closing it
    // then would undo the redirection.
    if (opened != fd) {
        dup2(opened, fd);
        close(opened);
    }
    return true;
}

// The child's side of startProgram: never returns.
[[noreturn]] void execProgram(const ProgramRun& run, std::vector<char*>& argv) {
    // Comes first, so that relative output paths and a relative program path are resolved in the
    // new directory.
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) {
        // _exit, unlike exit, runs none of the exit handlers and stdio flushes copied from the
        // test process.
        _exit(cannotSetUp);
    }
    const int created = O_WRONLY | O_CREAT | O_TRUNC;
    // errFd wins over errPath. With neither set, the program keeps the test's own standard error.
    if (run.errFd >= 0) {
        dup2(run.errFd, STDERR_FILENO);
    } else if (!run.errPath.empty() && !openOn(run.errPath, created, STDERR_FILENO)) {
        _exit(cannotSetUp);
    }
    if (!openOn("/dev/null", O_RDONLY, STDIN_FILENO) ||
        (!run.outPath.empty() && !openOn(run.outPath, created, STDOUT_FILENO))) {
        _exit(cannotSetUp);
    }
    // Dropped from the bounding set, which is what root's capabilities are made from at exec.
    if (run.obeyFileModes && getuid() == 0 &&
        (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
         prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)) {
        _exit(cannotSetUp);
    }
    for (const std::string& entry : run.environment) {
        // Splits at the first '=', so "A=b=c" sets A to "b=c" and "A=" sets it to an empty value.
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            unsetenv(entry.c_str());
        } else {
            setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
        }
    }
    // Looks up no PATH, so argv[0] must be a path. It returns only on failure.
    execv(argv[0], argv.data());
    _exit(cannotExec);
}

// write may take only part of the text, so the loop goes on from the first unsent byte. It gives
// up quietly when nothing more can be written.
void sendAll(int fd, const std::string& text) {
    for (size_t sent = 0; sent < text.size();) {
        ssize_t n = write(fd, text.data() + sent, text.size() - sent);
        if (n <= 0) {
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

int exitStatusOf(int status) {
    // A program ended by SIGKILL (9) gives 137, as in a shell.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

std::string makeScratchDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the Xs in place, which is why it gets the string's own buffer.
    if (mkdtemp(&pattern[0]) == nullptr) {
        return "";
    }
    // mkdtemp creates the directory with mode 0700, closed to other users.
    chmod(pattern.c_str(), scratchMode);
    return pattern;
}

void removeTree(const std::string& path) {
    struct stat status;
    // lstat does not follow symbolic links: a link is unlinked itself, and the directory it points
    // to is left alone.
    if (path.empty() || lstat(path.c_str(), &status) != 0) {
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        // A directory the test shut (mode 0) is opened up again to be emptied.
        chmod(path.c_str(), status.st_mode | S_IRWXU);
        // listDir has read all names and closed the directory before the first removal, so deep
        // trees hold no descriptors open.
        for (const std::string& name : listDir(path)) {
            removeTree(path + "/" + name);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

bool fileExists(const std::string& path) {
    struct stat status;
    // A symbolic link counts as existing even when its target does not.
    return lstat(path.c_str(), &status) == 0;
}

// Names come in the order readdir gives them, so sort them before comparing. A directory that
// cannot be opened looks like an empty one.
std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

pid_t startProgram(const ProgramRun& run) {
    if (run.argv.empty()) {
        return -1;
    }
    // Made before the fork: the child only execs.
    std::vector<std::string> strings = run.argv;
    std::vector<char*> argv;
    for (std::string& s : strings) {
        argv.push_back(&s[0]);
    }
    argv.push_back(nullptr);
    // Puts the test's buffered output ahead of what the program writes to the same place.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execProgram(run, argv);
    }
    return pid;
}

int waitProgram(pid_t pid, int timeoutMs) {
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    if (timeoutMs < 0) {
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                return -1;
            }
        }
        return exitStatusOf(status);
    }
    // Looks once per pollMs, at least once even for a limit of 0. With 120 it looks at about 0, 50
    // and 100 ms and kills at about 150.
    for (int waited = 0; waited <= timeoutMs; waited += pollMs) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return exitStatusOf(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    kill(pid, SIGKILL);
    // Collects the killed child, so no zombie stays behind.
    waitpid(pid, nullptr, 0);
    return -1;
}

bool isRunning(pid_t pid) {
    int status = 0;
    // WNOHANG gives 0 while the child runs. An ended child is reaped by this call, so use
    // waitProgram where its exit status is needed.
    return waitpid(pid, &status, WNOHANG) == 0;
}

std::vector<std::string>
runInChild(const std::function<void(std::vector<std::string>& report)>& body) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {"pipe failed"};
    }
    // The child flushes its own copy of the stdio buffers at its end, so anything pending here
    // would be printed twice.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::vector<std::string> report;
        // The report is sent only after body returns; a child that crashes in it brings back just
        // the "signal N" line.
        body(report);
        std::string text;
        for (const std::string& line : report) {
            text += line + "\n";
        }
        sendAll(fds[1], text);
        std::fflush(nullptr);
        _exit(0);
    }
    // The read loop ends only when every write end is closed, this one included.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    // Read to the end before waitpid: a child with a report larger than the pipe's buffer blocks
    // until it is drained.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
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
