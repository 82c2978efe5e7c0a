// Where the renderer finds the show's data files, and how "data/" comes to mean that place:
// the card loader and the track use fixed paths relative to the working directory.
#pragma once

#include <string>

// Chooses the data directory: requested when not empty, else ./data when it is a directory,
// else the installed data directory. Then changes the working directory so that "data/"
// resolves to it: into its parent when the directory is named "data", else into a private
// temporary directory holding a symlink "data" to it. Make output paths absolute first.
// Returns 1 on success (with *chosen empty and a warning on standard error when no data is
// found at all: the cards then show blank, as in the show); 0 with a reason otherwise.
int useDataDirectory(const std::string& requested, std::string* chosen, std::string* error);

// Removes the temporary directory and symlink, if any.
void releaseDataDirectory();
