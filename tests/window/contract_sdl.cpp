// The window layer's contract, backend side: the SDL layer, whose keys arrive as SDL key events
// for the window SDL made at SetPixelFormat.
#include <SDL.h>

#include <cstdlib>

#include "platform/window/sdl/layer_sdl.h"
#include "tests/window/window_contract.h"
#include "tests/window/contract_child.h"

const char* const contractBackend = "SDL layer";
const bool contractUnshownBoxOnStandardError = true;
const bool contractEveryBoxIsShown = false;
const bool contractSameFormatTakenAgain = false;
const bool contractSwapsReportFrames = true;

void contractReset() {}

void contractQueueKeyDown(HWND window, WPARAM vk) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.windowID = sdlWindowOf(recordOf(window)) != nullptr
                             ? SDL_GetWindowID(sdlWindowOf(recordOf(window)))
                             : 0;
    // Letters and digits have the same codes as their virtual keys (upper case for letters).
    event.key.keysym.sym = static_cast<SDL_Keycode>(vk >= 'A' && vk <= 'Z' ? vk - 'A' + 'a' : vk);
    event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
    SDL_PushEvent(&event);
}

// A process of its own with no display named.
std::vector<std::string>
contractRunWithoutViewer(const std::function<void(std::vector<std::string>& report)>& body) {
    return runCatchingStandardError(
        [] {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        },
        body);
}
