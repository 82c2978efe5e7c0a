// Input translation of the SDL2 backend: SDL key and window events as the window messages the
// platform would send (virtual-key codes, system keys, activation and size words). Pure
// functions of the event and the window's state, so the tests can drive them without a display.
#pragma once

#include <SDL.h>

#include "platform/window/core/core.h"

// The virtual-key code of an SDL key, 0 for keys the layer does not name. Letters give their
// upper-case codes.
UINT virtualKeyOf(SDL_Keycode key);

// The key message of an SDL key event: WM_KEYDOWN or WM_KEYUP, or WM_SYSKEYDOWN or WM_SYSKEYUP
// for Alt chords without Ctrl and for F10, with the key-message lParam bits. False for a key
// the layer does not name.
bool keyMessageOf(const SDL_KeyboardEvent& key, WindowMessage* out);

// The messages of an SDL window event, in order, into out (room for two); returns how many.
int windowMessagesOf(const SDL_WindowEvent& event, const WindowState& state, WindowMessage* out);
