// Input translation of the SDL2 backend: SDL's key codes as virtual keys, and SDL's key and
// window events as the core's strokes and window changes.
#include "platform/window/sdl/input_sdl.h"

namespace {

// One row of the table virtualKeyOf searches for keys whose SDL codes do not run in step with the
// virtual-key codes.
struct KeyName {
    SDL_Keycode key;
    UINT virtualKey;
};

// Left and right Shift, Ctrl and Alt share one virtual key each, so the side is lost here.
const KeyName namedKeys[] = {
    {SDLK_BACKSPACE, VK_BACK}, {SDLK_TAB, VK_TAB},          {SDLK_RETURN, VK_RETURN},
    {SDLK_LSHIFT, VK_SHIFT},   {SDLK_RSHIFT, VK_SHIFT},     {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},  {SDLK_LALT, VK_MENU},        {SDLK_RALT, VK_MENU},
    {SDLK_PAUSE, VK_PAUSE},    {SDLK_CAPSLOCK, VK_CAPITAL}, {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_SPACE, VK_SPACE},    {SDLK_PAGEUP, VK_PRIOR},     {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},        {SDLK_HOME, VK_HOME},        {SDLK_LEFT, VK_LEFT},
    {SDLK_UP, VK_UP},          {SDLK_RIGHT, VK_RIGHT},      {SDLK_DOWN, VK_DOWN},
    {SDLK_INSERT, VK_INSERT},  {SDLK_DELETE, VK_DELETE},
};

} // namespace

UINT virtualKeyOf(SDL_Keycode key) {
    // SDL's letter codes are the lower-case characters, so the offset from SDLK_a carries over:
    // SDLK_c is 2 past it and gives 'C'.
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<UINT>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<UINT>('0' + (key - SDLK_0));
    }
    // Stops at F12 because SDL's codes for F13 and up do not follow on from it.
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<UINT>(VK_F1 + (key - SDLK_F1));
    }
    // SDL numbers the keypad 1 to 9 and then 0, so these count from 1 (SDLK_KP_5 gives VK_NUMPAD0
    // + 5) and 0 needs its own test below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        return static_cast<UINT>(VK_NUMPAD0 + 1 + (key - SDLK_KP_1));
    }
    if (key == SDLK_KP_0) {
        return VK_NUMPAD0;
    }
    for (const KeyName& name : namedKeys) {
        if (name.key == key) {
            return name.virtualKey;
        }
    }
    return 0;
}

bool keyMessageOf(const SDL_KeyboardEvent& key, WindowMessage* out) {
    UINT virtualKey = virtualKeyOf(key.keysym.sym);
    // Leaves out unwritten; queueKey then queues nothing for this key.
    if (virtualKey == 0) {
        return false;
    }
    *out = keyMessage({virtualKey, key.type == SDL_KEYDOWN, key.repeat != 0,
                       (key.keysym.mod & KMOD_ALT) != 0, (key.keysym.mod & KMOD_CTRL) != 0});
    return true;
}

// The changes SDL's window events tell; other events tell none.
int windowMessagesOf(const SDL_WindowEvent& event, const WindowState& state, WindowMessage* out) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        return changeMessages(windowClosed, state, out);
    // SDL sends this for every size change, by the user or by a call; SDL_WINDOWEVENT_RESIZED can
    // follow it for the same change, so taking both would tell it twice.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        return changeMessages(windowResized, state, out);
    case SDL_WINDOWEVENT_MINIMIZED:
        return changeMessages(windowMinimized, state, out);
    case SDL_WINDOWEVENT_RESTORED:
        return changeMessages(windowRestored, state, out);
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        return changeMessages(focusGained, state, out);
    case SDL_WINDOWEVENT_FOCUS_LOST:
        return changeMessages(focusLost, state, out);
    default:
        // With a count of 0 queueWindowEvent reads nothing from out, which stays unwritten.
        return 0;
    }
}
