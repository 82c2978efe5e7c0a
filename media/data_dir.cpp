// The data directory of the process: one setting, "data" until a program names another.
#include "media/data_dir.h"

namespace {

const char* const defaultDataDirectory = "data";

std::string dataDirectory = defaultDataDirectory;

} // namespace

void setDataDirectory(const std::string& directory) {
    dataDirectory = directory.empty() ? std::string(defaultDataDirectory) : directory;
}

std::string dataFilePath(const char* name) {
    return dataDirectory + "/" + name;
}
