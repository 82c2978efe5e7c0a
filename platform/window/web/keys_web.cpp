// The page backend's key table: DOM key values and codes as virtual-key codes.
#include "platform/window/web/keys_web.h"

#include <cstring>

namespace {

struct KeyName {
    const char* key;
    UINT virtualKey;
};

// Named keys by their DOM key value.
const KeyName namedKeys[] = {
    {"Backspace", VK_BACK}, {"Tab", VK_TAB},         {"Enter", VK_RETURN},
    {"Shift", VK_SHIFT},    {"Control", VK_CONTROL}, {"Alt", VK_MENU},
    {"AltGraph", VK_MENU},  {"Pause", VK_PAUSE},     {"CapsLock", VK_CAPITAL},
    {"Escape", VK_ESCAPE},  {" ", VK_SPACE},         {"PageUp", VK_PRIOR},
    {"PageDown", VK_NEXT},  {"End", VK_END},         {"Home", VK_HOME},
    {"ArrowLeft", VK_LEFT}, {"ArrowUp", VK_UP},      {"ArrowRight", VK_RIGHT},
    {"ArrowDown", VK_DOWN}, {"Insert", VK_INSERT},   {"Delete", VK_DELETE},
};

// Function keys F1 to F12: VK_F1 onwards.
const int functionKeys = 12;

// A letter or a digit as its virtual key, 0 for any other character.
UINT characterKey(char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<UINT>(c - 'a' + 'A');
    }
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return static_cast<UINT>(c);
    }
    return 0;
}

// "KeyM", "Digit4", "Numpad7" and "F1".."F12": the prefix's rest, or null.
const char* after(const char* text, const char* prefix) {
    size_t length = std::strlen(prefix);
    return std::strncmp(text, prefix, length) == 0 ? text + length : nullptr;
}

UINT functionKey(const char* key) {
    const char* number = after(key, "F");
    if (number == nullptr || *number < '1' || *number > '9') {
        return 0;
    }
    int n = *number - '0';
    if (number[1] >= '0' && number[1] <= '9' && number[2] == '\0') {
        n = n * 10 + (number[1] - '0');
    } else if (number[1] != '\0') {
        return 0;
    }
    return n <= functionKeys ? static_cast<UINT>(VK_F1 + n - 1) : 0;
}

} // namespace

UINT virtualKeyOfDomKey(const char* key, const char* code) {
    key = key != nullptr ? key : "";
    code = code != nullptr ? code : "";
    const char* pad = after(code, "Numpad");
    // With Num Lock off the pad's keys are named keys (End, ArrowDown, ...) and go below.
    if (pad != nullptr && pad[0] >= '0' && pad[0] <= '9' && pad[1] == '\0' && key[0] == pad[0] &&
        key[1] == '\0') {
        return static_cast<UINT>(VK_NUMPAD0 + (pad[0] - '0'));
    }
    if (key[0] != '\0' && key[1] == '\0' && characterKey(key[0]) != 0) {
        return characterKey(key[0]);
    }
    const char* letter = after(code, "Key");
    if (letter != nullptr && letter[0] >= 'A' && letter[0] <= 'Z' && letter[1] == '\0') {
        return static_cast<UINT>(letter[0]);
    }
    const char* digit = after(code, "Digit");
    if (digit != nullptr && digit[0] >= '0' && digit[0] <= '9' && digit[1] == '\0') {
        return static_cast<UINT>(digit[0]);
    }
    if (UINT f = functionKey(key)) {
        return f;
    }
    for (const KeyName& name : namedKeys) {
        if (std::strcmp(name.key, key) == 0) {
            return name.virtualKey;
        }
    }
    return 0;
}
