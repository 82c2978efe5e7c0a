// The page backend's key table: a DOM keyboard event's key and code values as the virtual-key
// code the platform would give the same key. Plain C++, so the tests can run it anywhere.
#pragma once

#include "platform/window/win32.h"

// The virtual-key code of a DOM key event, 0 for keys the layer does not name. Letters and
// digits follow the key's value as the layout gives it (upper-case codes for letters), or its
// place on the keyboard where the value is no letter or digit (Shift, Alt on some systems);
// the number pad gives its own codes for its digits.
UINT virtualKeyOfDomKey(const char* key, const char* code);
