// The values the scripts and the browser tests read from scripts/names.sh against the code's
// own definitions: a name or a rate changed on one side only fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "media/cards.h"
#include "media/music.h"
#include "shell/titles.h"

namespace {

// NAME=VALUE lines, a value bare or in double quotes, as the file's readers take them.
std::map<std::string, std::string> readNames(const std::string& path) {
    std::map<std::string, std::string> names;
    std::ifstream in(path);
    const std::regex line("^([A-Za-z][A-Za-z0-9]*)=(?:\"([^\"$\\\\`]*)\"|([^\\s\"'$\\\\`]*))$");
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (std::regex_match(text, m, line)) {
            names[m[1]] = m[2].matched ? m[2].str() : m[3].str();
        }
    }
    return names;
}

TEST(SharedNames, EqualTheCodesDefinitions) {
    const std::map<std::string, std::string> names = readNames(LANTERNFALL_NAMES_FILE);
    ASSERT_FALSE(names.empty()) << "cannot read " << LANTERNFALL_NAMES_FILE;
    std::ostringstream cards;
    for (int i = 0; i < 4; ++i) {
        cards << (i > 0 ? " " : "") << cardFileNames[i];
    }
    const std::map<std::string, std::string> code = {
        {"trackFile", musicFileName},
        {"cardFiles", cards.str()},
        {"mixingRateHz", std::to_string(mixingRateHz)},
        {"firstTitle", firstTitle},
        {"toggledTitle", toggledTitle},
        {"startCaption", startCaption},
        {"fallbackCaption", fallbackCaption},
        {"errorCaption", errorCaption},
        {"shutdownCaption", shutdownCaption},
    };
    EXPECT_EQ(names, code);
}

} // namespace
