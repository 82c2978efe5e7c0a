// The page backend's key table, fed DOM key values and codes as browsers report them, and what
// the core makes of the result: the show's keys, layouts that move letters, Shift and Alt that
// change the key value, the number pad with and without Num Lock, and keys with no name.
#include <gtest/gtest.h>

#include "platform/window/core/core.h"
#include "platform/window/web/keys_web.h"

namespace {

struct DomKeyCase {
    const char* key;
    const char* code;
    UINT virtualKey;
};

TEST(WebKeyTable, NamesEveryKeyOfTheShowByTheLayoutsLetter) {
    const DomKeyCase cases[] = {
        {"Escape", "Escape", 0x1B},
        {"m", "KeyM", 0x4D},
        {"n", "KeyN", 0x4E},
        {"F1", "F1", 0x70},
        // Shift gives the capital; the key is the same.
        {"M", "KeyM", 'M'},
        // A layout that puts M where another has the semicolon (AZERTY): the letter counts.
        {"m", "Semicolon", 'M'},
        {"q", "KeyA", 'Q'},
        // Where the value is no letter (Alt on some systems, another script), the place counts.
        {"\xC2\xB5", "KeyM", 'M'},
        {"\xD1\x8C", "KeyM", 'M'},
        {"0", "Digit0", '0'},
        {"!", "Digit1", '1'},
        {"F10", "F10", VK_F10},
        {"F12", "F12", 0x7B},
        {"Enter", "Enter", VK_RETURN},
        {"Enter", "NumpadEnter", VK_RETURN},
        {" ", "Space", VK_SPACE},
        {"Alt", "AltLeft", VK_MENU},
        {"AltGraph", "AltRight", VK_MENU},
        {"ArrowDown", "ArrowDown", VK_DOWN},
        // The number pad: its own codes with Num Lock, the named keys without.
        {"7", "Numpad7", 0x67},
        {"0", "Numpad0", VK_NUMPAD0},
        {"End", "Numpad1", VK_END},
        // Keys the layer does not name make no message.
        {"F13", "F13", 0},
        {"F0", "", 0},
        {"F1x", "", 0},
        {"Dead", "BracketLeft", 0},
        {"Unidentified", "", 0},
        {"", "", 0},
        {"+", "NumpadAdd", 0},
    };
    for (const DomKeyCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " code " << c.code);
        EXPECT_EQ(virtualKeyOfDomKey(c.key, c.code), c.virtualKey);
    }
}

const LPARAM altBit = LPARAM(1) << 29;
const LPARAM previousBit = LPARAM(1) << 30;
const LPARAM transitionBit = LPARAM(1) << 31;

struct StrokeCase {
    const char* name;
    KeyStroke stroke;
    WindowMessage message;
};

TEST(CoreKeyMessages, AltChordsAndF10AreSystemKeysAndCtrlAltIsNot) {
    const StrokeCase cases[] = {
        {"M down", {'M', true, false, false, false}, {WM_KEYDOWN, 'M', 1}},
        {"M repeat", {'M', true, true, false, false}, {WM_KEYDOWN, 'M', 1 | previousBit}},
        {"M up",
         {'M', false, false, false, false},
         {WM_KEYUP, 'M', 1 | previousBit | transitionBit}},
        {"Alt+F1 down", {VK_F1, true, false, true, false}, {WM_SYSKEYDOWN, VK_F1, 1 | altBit}},
        {"Alt itself", {VK_MENU, true, false, false, false}, {WM_SYSKEYDOWN, VK_MENU, 1 | altBit}},
        {"F10 up",
         {VK_F10, false, false, false, false},
         {WM_SYSKEYUP, VK_F10, 1 | previousBit | transitionBit}},
        {"Ctrl+Alt+N down", {'N', true, false, true, true}, {WM_KEYDOWN, 'N', 1 | altBit}},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        WindowMessage made = keyMessage(c.stroke);
        EXPECT_EQ(made.message, c.message.message);
        EXPECT_EQ(made.wParam, c.message.wParam);
        EXPECT_EQ(made.lParam, c.message.lParam);
    }
}

} // namespace
