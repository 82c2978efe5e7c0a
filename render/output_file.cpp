// Output files: what the path names decides how it is written (under a hidden name and renamed
// into place, or in place), and a failed output removes only its own hidden file.
#include "render/output_file.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Enough for any host name (HOST_NAME_MAX is 64 on Linux); a longer one is cut.
const size_t hostNameBytes = 255;
// The links followed before giving up, as the kernel does (its ELOOP limit).
const int maxLinkHops = 40;
// What every hidden name holds, and what discardOutput looks for before removing a file.
const char* const partialMarker = ".partial";
// Where the kernel's own links live: a process's open files (/proc/self/fd/N, which
// /dev/stdout and /dev/fd/N lead to) name no file that could be replaced.
const char* const processLinksRoot = "/proc";

struct Followed {
    std::string path; // the end of the chain of links, absolute (it may not exist)
    bool inPlace;
};

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The directory of path with its links resolved, or as written when it cannot be.
std::string realDirectoryOf(const std::string& path) {
    const std::string directory = directoryOf(path);
    char* real = realpath(directory.c_str(), nullptr);
    std::string resolved = real != nullptr ? real : directory;
    std::free(real);
    return resolved;
}

bool isUnder(const std::string& path, const std::string& root) {
    return path == root || path.compare(0, root.size() + 1, root + "/") == 0;
}

// Follows path's links to the file they name; in place when that is no regular file, when a
// link of the chain is a process's open file, or when the chain is too long to follow.
Followed followLinks(const std::string& path) {
    std::string current = absolutePath(path);
    for (int hop = 0; hop <= maxLinkHops; ++hop) {
        struct stat status;
        if (lstat(current.c_str(), &status) != 0) {
            // A new path; one that cannot be looked at fails to open, saying why.
            return Followed{current, false};
        }
        if (!S_ISLNK(status.st_mode)) {
            return Followed{current, !S_ISREG(status.st_mode)};
        }
        const std::string directory = realDirectoryOf(current);
        if (isUnder(directory, processLinksRoot)) {
            return Followed{current, true};
        }
        char target[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length <= 0) {
            return Followed{current, true};
        }
        target[length] = '\0';
        current = target[0] == '/' ? std::string(target)
                                   : (directory == "/" ? "" : directory) + "/" + target;
    }
    return Followed{absolutePath(path), true};
}

bool isPartialName(const std::string& path) {
    const std::string name = nameOf(path);
    return name.size() > 1 && name[0] == '.' && name.find(partialMarker) != std::string::npos;
}

} // namespace

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char* cwd = getcwd(nullptr, 0);
    std::string absolute = cwd != nullptr ? std::string(cwd) + "/" + path : path;
    std::free(cwd);
    return absolute;
}

bool writesInPlace(const std::string& path) {
    return followLinks(path).inPlace;
}

std::string replacedPathFor(const std::string& path) {
    return followLinks(path).path;
}

std::string partialPathFor(const std::string& path) {
    const Followed followed = followLinks(path);
    if (followed.inPlace) {
        return path;
    }
    const std::string name = nameOf(followed.path);
    // The extension of the name asked for, which tells ffmpeg the format, whatever a link names.
    const std::string asked = nameOf(path);
    const size_t dot = asked.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : asked.substr(dot);
    // The host as well as the process: the frames of a render farm's chunks share a directory
    // on shared storage, where processes of different hosts (or containers, each with its own
    // process numbers) may have the same number.
    char host[hostNameBytes + 1] = {};
    if (gethostname(host, hostNameBytes) != 0) {
        host[0] = '\0';
    }
    std::string hostPart = host;
    for (char& c : hostPart) {
        c = c == '/' ? '_' : c;
    }
    const std::string directory = directoryOf(followed.path);
    return (directory == "/" ? "" : directory) + "/." + name + "." +
           (hostPart.empty() ? "" : hostPart + ".") + std::to_string(getpid()) + partialMarker +
           extension;
}

RenderOutcome commitOutput(const std::string& partial, const std::string& path) {
    if (partial == path) {
        return renderOk(); // written in place
    }
    if (std::rename(partial.c_str(), replacedPathFor(path).c_str()) != 0) {
        const RenderOutcome failed =
            renderFailure("cannot write " + path + ": " + std::strerror(errno));
        discardOutput(partial);
        return failed;
    }
    return renderOk();
}

void discardOutput(const std::string& partial) {
    struct stat status;
    if (isPartialName(partial) && lstat(partial.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        unlink(partial.c_str());
    }
}

RenderOutcome makeOutputDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) {
        return renderOk();
    }
    struct stat status;
    if (errno == EEXIST && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return renderOk();
    }
    return renderFailure(
        "cannot make the directory " + path + ": " +
        (errno == EEXIST ? "a file of that name is in the way" : std::strerror(errno)));
}
