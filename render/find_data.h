// Where the renderer finds the show's data files: the directory that --data names, ./data, or
// the installed data beside the program.
#pragma once

#include <string>

#include "render/outcome.h"

// Chooses the data directory and sets it as the media's data directory: requested when not
// empty, else ./data when it is a directory, else the installed data directory. Done also when
// no data is found at all, with a warning on standard error (the cards then show blank, as in
// the show); a failure when requested is not a directory.
RenderOutcome useDataDirectory(const std::string& requested);
