// Output files that appear whole or not at all: each is written under a temporary name in
// its own directory and renamed to the name asked for once complete.
#pragma once

#include <string>

#include "render/outcome.h"

// path made absolute against the current working directory (unchanged when already absolute).
std::string absolutePath(const std::string& path);

// A hidden name beside path that keeps its extension: dir/.name.<host>.<pid>.partial.ext.
std::string partialPathFor(const std::string& path);

// Renames the complete partial file to path; on failure the partial file is removed.
RenderOutcome commitOutput(const std::string& partial, const std::string& path);

// Removes a partial file that will not be completed.
void discardOutput(const std::string& partial);

// Makes directory path unless it exists.
RenderOutcome makeOutputDirectory(const std::string& path);
