// The data directory of a render: ./data, the installed data, or one named on the command line,
// reached as "data/" below the working directory.
#include "render/data_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef LANTERNFALL_DATA_FROM_BIN
// The build can define another path; this one suits a program in bin beside share.
#define LANTERNFALL_DATA_FROM_BIN "../share/lanternfall/data"
#endif

namespace {

// Where an installed tree keeps the data, relative to the directory of the program itself.
const char* const dataFromProgram = LANTERNFALL_DATA_FROM_BIN;
const char* const linkName = "data";

// The private directory holding the "data" symlink; empty when none was made.
std::string linkDirectory;

bool isDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Absolute path with symlinks resolved, or empty on failure, with errno left for the caller's
// message.
std::string realDirectory(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

int reachThroughLink(const std::string& directory, std::string* error) {
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char pattern[] = "/tmp/lanternfall-render-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        *error = std::string("cannot make a temporary directory: ") + std::strerror(errno);
        return 0;
    }
    // Recorded before the link is made, so that releaseDataDirectory can clear up if a later step
    // fails.
    linkDirectory = pattern;
    std::string link = linkDirectory + "/" + linkName;
    // The target has to be absolute: a relative one would be looked up from the temporary
    // directory. The caller passes the path resolved by realDirectory.
    if (symlink(directory.c_str(), link.c_str()) != 0 || chdir(linkDirectory.c_str()) != 0) {
        *error = "cannot reach " + directory + " as data/: " + std::strerror(errno);
        // Called after the message is built, since its unlink and rmdir may overwrite errno.
        releaseDataDirectory();
        return 0;
    }
    return 1;
}

// The installed data beside this program: <program's directory>/<dataFromProgram>.
std::string installedDataDirectory() {
    char program[PATH_MAX];
    // readlink adds no terminator, so one byte is kept back for the one written below.
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        return std::string();
    }
    program[length] = '\0';
    std::string directory(program);
    // Keeps the last slash: /usr/bin/program becomes /usr/bin/, to which the relative data path is
    // joined.
    directory.erase(directory.rfind('/') + 1);
    return directory + dataFromProgram;
}

} // namespace

int useDataDirectory(const std::string& requested, std::string* chosen, std::string* error) {
    std::string directory;
    const std::string installedData = installedDataDirectory();
    if (!requested.empty()) {
        // A named directory that doesn't exist is an error; there is no falling back to the other
        // places.
        if (!isDirectory(requested)) {
            *error = "--data " + requested + " is not a directory";
            return 0;
        }
        directory = requested;
    } else if (isDirectory(linkName)) {
        directory = linkName;
    } else if (!installedData.empty() && isDirectory(installedData)) {
        directory = installedData;
    } else {
        std::fprintf(stderr,
                     "lanternfall-render: warning: no data directory (neither ./data nor %s); "
                     "the title cards show blank\n",
                     installedData.c_str());
        // Success with the working directory unchanged; the empty string tells the caller that no
        // data was found.
        chosen->clear();
        return 1;
    }
    *chosen = realDirectory(directory);
    if (chosen->empty()) {
        *error = "cannot resolve " + directory + ": " + std::strerror(errno);
        return 0;
    }
    size_t slash = chosen->rfind('/');
    // Tests the last part of the resolved path, so a symlink called "data" that leads to a
    // directory of another name takes the temporary link instead.
    if (chosen->compare(slash + 1, std::string::npos, linkName) == 0) {
        // For "/data" the slash is at 0 and the text before it is empty, so the root is named
        // outright. "/srv/show/data" gives "/srv/show".
        std::string parent = slash == 0 ? "/" : chosen->substr(0, slash);
        if (chdir(parent.c_str()) != 0) {
            *error = "cannot enter " + parent + ": " + std::strerror(errno);
            return 0;
        }
        return 1;
    }
    return reachThroughLink(*chosen, error);
}

// Does nothing when no link was made, and clears the name at the end, so a second call does
// nothing either.
void releaseDataDirectory() {
    if (linkDirectory.empty()) {
        return;
    }
    std::string link = linkDirectory + "/" + linkName;
    // Removes the link and leaves the data it points to. It comes first because rmdir takes only
    // an empty directory.
    unlink(link.c_str());
    rmdir(linkDirectory.c_str());
    linkDirectory.clear();
}
