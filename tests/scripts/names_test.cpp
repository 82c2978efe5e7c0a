// The values the scripts and the browser tests read from scripts/names.sh against the code's
// own definitions: a name or a rate changed on one side only fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "media/cards.h"
#include "media/music.h"
#include "shell/titles.h"

namespace {

// True when c may stand in a value: bare values also take no blank and no quote.
bool plainValueChar(char c, bool quoted) {
    if (c == '"' || c == '$' || c == '\\' || c == '`') {
        return false;
    }
    return quoted || (c != '\'' && !std::isspace(static_cast<unsigned char>(c)));
}

// NAME=VALUE lines, a value bare or in double quotes, as the file's readers take them; any
// other line (a comment, a blank line, a value a shell would expand) is passed over.
std::map<std::string, std::string> readNames(const std::string& path) {
    std::map<std::string, std::string> names;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        const size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0 ||
            !std::isalpha(static_cast<unsigned char>(text[0]))) {
            continue;
        }
        const std::string name = text.substr(0, equals);
        if (!std::all_of(name.begin(), name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
            continue;
        }
        std::string value = text.substr(equals + 1);
        const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
        if (quoted) {
            value = value.substr(1, value.size() - 2);
        }
        if (std::all_of(value.begin(), value.end(),
                        [quoted](char c) { return plainValueChar(c, quoted); })) {
            names[name] = value;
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
