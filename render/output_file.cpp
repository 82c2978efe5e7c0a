// Output files under temporary names, renamed into place once whole.
#include "render/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// Enough for any host name (HOST_NAME_MAX is 64 on Linux); a longer one is cut.
const size_t hostNameBytes = 255;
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

std::string partialPathFor(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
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
    return dir + "." + name + "." + (hostPart.empty() ? "" : hostPart + ".") +
           std::to_string(getpid()) + ".partial" + extension;
}

RenderOutcome commitOutput(const std::string& partial, const std::string& path) {
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        const RenderOutcome failed =
            renderFailure("cannot write " + path + ": " + std::strerror(errno));
        discardOutput(partial);
        return failed;
    }
    return renderOk();
}

void discardOutput(const std::string& partial) {
    unlink(partial.c_str());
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
