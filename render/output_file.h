// Output files, written as what their path names expects. A new path or a regular file appears
// whole or not at all: it is written under a hidden name in its own directory and renamed onto
// its name once complete; a symbolic link keeps being a link, the file it names replaced whole
// the same way. Anything else (a device, a FIFO, a socket, a process's open file such as
// /dev/stdout) is written in place, and never renamed, removed or replaced.
#pragma once

#include <string>

#include "render/outcome.h"

// path made absolute against the current working directory (unchanged when already absolute).
std::string absolutePath(const std::string& path);

// Whether the output at path is written in place: path names something other than a regular
// file (a device, a FIFO, a socket, a directory, which then fails to open), through a process's
// open file (a link of /proc, as /dev/stdout and /dev/fd/N are), or a chain of links too long
// to follow (which then fails to open).
bool writesInPlace(const std::string& path);

// The name an output at path is finally renamed onto: path itself, or for a symbolic link the
// file at the end of its chain (which may not exist yet), so that the link stays.
std::string replacedPathFor(const std::string& path);

// Where the output at path is written: path itself when it is written in place, else a hidden
// name in the directory of replacedPathFor(path) that keeps path's extension:
// dir/.name.<host>.<pid>.partial.ext.
std::string partialPathFor(const std::string& path);

// Puts the complete file partialPathFor(path) gave in place: renames it onto
// replacedPathFor(path), removing it on failure; nothing when it was written in place.
RenderOutcome commitOutput(const std::string& partial, const std::string& path);

// Removes a partial file that will not be completed. Only a regular file under a hidden
// partial name is removed, so a path written in place (a device above all) is left alone.
void discardOutput(const std::string& partial);

// Makes directory path unless it exists.
RenderOutcome makeOutputDirectory(const std::string& path);
