// The data directory: where the show's five data files are read from. "data" below the working
// directory unless a program names another before the first file is read.
#pragma once

#include <string>

// Reads the data files from directory from now on (a path, relative to the working directory
// or absolute; empty gives back the default).
void setDataDirectory(const std::string& directory);

// The path of the data file name in the data directory: "data/qel.png" by default.
std::string dataFilePath(const char* name);
