// What the window layer's contract test needs of each backend beyond the platform's own calls,
// and where the backends differ on purpose. tests/shell/contract_sdl.cpp and
// contract_scripted.cpp provide it; window_contract_test.cpp is built once against each.
#pragma once

#include "platform/win32/win32.h"

// The backend's name in failure messages.
extern const char* const contractBackend;

// Back to a layer with no class, window or context (the scripted stand-in forgets its script;
// the SDL layer keeps nothing that a test leaves behind).
void contractReset();

// Puts a key-down of virtual key vk for window into the queue, as the keyboard would.
void contractQueueKeyDown(HWND window, WPARAM vk);

// Differences on purpose. The SDL layer writes a box that cannot be shown to standard error as
// "caption: text"; the stand-in records every box for the tests to read instead.
extern const bool contractUnshownBoxOnStandardError;
