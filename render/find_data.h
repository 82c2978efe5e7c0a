// Where the renderer finds the show's data files: the directory that --data names, ./data, or
// the installed data beside the program.
#pragma once

#include <string>

// Chooses the data directory and sets it as the media's data directory: requested when not
// empty, else ./data when it is a directory, else the installed data directory. Returns 1 on
// success (with a warning on standard error when no data is found at all: the cards then show
// blank, as in the show); 0 with a reason when requested is not a directory.
int useDataDirectory(const std::string& requested, std::string* error);
