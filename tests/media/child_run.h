// Runs a piece of a test in a child process of its own, for what can happen only once in a
// process (music start), and brings back the lines it reported.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The child's reported lines, then "exit N" or "signal N" for how it ended.
std::vector<std::string>
runInChild(const std::function<void(std::vector<std::string>& report)>& body);

// The value after "key " in the first line that starts so, or "" when there is none.
std::string reported(const std::vector<std::string>& lines, const std::string& key);
