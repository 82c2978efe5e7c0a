// What the window layer's contract test needs of each backend beyond the platform's own calls,
// and where the backends differ on purpose. tests/window/contract_sdl.cpp, contract_scripted.cpp,
// contract_web.cpp and contract_win32.cpp provide it; window_contract_test.cpp is built once
// against each.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/window/win32.h"

// The backend's name in failure messages.
extern const char* const contractBackend;

// Back to a layer with no class, window or context (the scripted stand-in forgets its script;
// the SDL layer keeps nothing that a test leaves behind).
void contractReset();

// Puts a key-down of virtual key vk for window into the queue, as the keyboard would.
void contractQueueKeyDown(HWND window, WPARAM vk);

// Runs body where no box can be shown to anybody (no display, a page nobody looks at) and brings
// back the lines it reported; then, when anything was written to standard error meanwhile,
// "stderr " and the first line without its line end and "ended with a line end" or "ended
// without"; then "exit 0" once it has ended normally.
std::vector<std::string>
contractRunWithoutViewer(const std::function<void(std::vector<std::string>& report)>& body);

// Differences on purpose. The platform shows every box to its desktop, so a box nobody can
// answer does not exist there (contractRunWithoutViewer is not called).
extern const bool contractEveryBoxIsShown;
// The platform takes a window's pixel format a second time when it is the same one; the layer's
// own backends and the stand-in refuse every second one.
extern const bool contractSameFormatTakenAgain;
// The SDL layer and the page write a box that cannot be shown to standard
// error as "caption: text"; the stand-in records every box for the tests to read instead.
extern const bool contractUnshownBoxOnStandardError;
// The layer's own backends and the platform (through the program's wrap of its swap) tell the
// presentation clock of every frame swapped; the page has no report of its canvas's frames.
extern const bool contractSwapsReportFrames;
