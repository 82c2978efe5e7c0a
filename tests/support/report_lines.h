// Lines a piece of a test reports back from apart (a child process, a program under Wine, a
// page): "key value" lines, read by key. Plain C++, for every system's tests.
#pragma once

#include <string>
#include <vector>

// The value after "key " in the first line that starts so, or "" when there is none.
inline std::string reported(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines) {
        if (line.compare(0, key.size() + 1, key + " ") == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}
