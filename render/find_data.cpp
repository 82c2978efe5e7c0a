// The data directory of a render: one named on the command line, ./data, or the installed data,
// handed to the media's data-directory setting.
#include "render/find_data.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "media/data_dir.h"

namespace {

// Where an installed tree keeps the data, relative to the directory of the program itself (the
// build names it from the install directories).
const char* const dataFromProgram = LANTERNFALL_DATA_FROM_BIN;
// The data directory below the working directory, as the show reads it.
const char* const localData = "data";

bool isDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The installed data beside this program: <program's directory>/<dataFromProgram>.
std::string installedDataDirectory() {
    char program[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        return std::string();
    }
    program[length] = '\0';
    std::string directory(program);
    directory.erase(directory.rfind('/') + 1);
    return directory + dataFromProgram;
}

} // namespace

RenderOutcome useDataDirectory(const std::string& requested) {
    const std::string installedData = installedDataDirectory();
    if (!requested.empty()) {
        if (!isDirectory(requested)) {
            return renderFailure("--data " + requested + " is not a directory");
        }
        setDataDirectory(requested);
    } else if (isDirectory(localData)) {
        setDataDirectory(localData);
    } else if (!installedData.empty() && isDirectory(installedData)) {
        setDataDirectory(installedData);
    } else {
        std::fprintf(stderr,
                     "lanternfall-render: warning: no data directory (neither ./data nor %s); "
                     "the title cards show blank\n",
                     installedData.c_str());
    }
    return renderOk();
}
