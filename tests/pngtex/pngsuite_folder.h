// Where the loader's tests find the PNG conformance pictures, and what their absence means: in
// CI (CI=true) a failure, elsewhere a skip that says what is missing.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace pngtest {

// From the project's root, the tests' working directory: the pictures live beside the project.
const char* const suiteFolder = "../shared/pngsuite";
// A picture every copy of the pictures holds.
const char* const suiteProbe = "basn0g01.png";

inline bool suitePresent() {
    std::ifstream probe(std::string(suiteFolder) + "/" + suiteProbe);
    return static_cast<bool>(probe);
}

// CI sets CI=true: there the pictures must be present.
inline bool suiteRequired() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

inline std::string suiteMissing() {
    return std::string("the PNG conformance pictures are missing: no ") + suiteFolder + "/" +
           suiteProbe + " from the project's root";
}

} // namespace pngtest
