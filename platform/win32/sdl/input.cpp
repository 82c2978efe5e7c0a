// Input translation of the SDL2 backend: key codes and system keys, and the close, size and
// activation messages of window events.
#include "platform/win32/sdl/input.h"

namespace {

// Key-message lParam bits: repeat count 1, Alt held, previous key state, transition.
const LPARAM repeatCountOne = 1;
const LPARAM altHeldBit = LPARAM(1) << 29;
const LPARAM previousStateBit = LPARAM(1) << 30;
const LPARAM transitionBit = LPARAM(1) << 31;

struct KeyName {
    SDL_Keycode key;
    UINT virtualKey;
};

// Left and right modifiers share one general virtual key, so the side is lost in translation.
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

// The low word carries the activation state, the high word whether the window is minimized.
WPARAM activation(bool active, bool minimized) {
    return MAKEWPARAM(active ? WA_ACTIVE : WA_INACTIVE, minimized ? 1 : 0);
}

} // namespace

// Letters, digits and function keys are translated by offset because both sides number them
// consecutively: SDLK_c is two past SDLK_a and gives 'C'.
UINT virtualKeyOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<UINT>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<UINT>('0' + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<UINT>(VK_F1 + (key - SDLK_F1));
    }
    // SDL numbers keypad 1 to 9 in a row with 0 after 9, while the virtual keys start at 0. Keypad
    // 3 gives VK_NUMPAD0 + 1 + 2, and 0 needs its own test.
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

// Returns false and leaves out untouched for a key with no virtual key.
bool keyMessageOf(const SDL_KeyboardEvent& key, WindowMessage* out) {
    UINT virtualKey = virtualKeyOf(key.keysym.sym);
    if (virtualKey == 0) {
        return false;
    }
    // The Alt key counts as Alt itself, even if the modifier state no longer shows it on release.
    bool alt = (key.keysym.mod & KMOD_ALT) != 0 || virtualKey == VK_MENU;
    bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    // Ctrl with Alt makes an ordinary key message, whereas F10 is a system key even without Alt.
    bool system = (alt && !ctrl) || virtualKey == VK_F10;
    bool down = key.type == SDL_KEYDOWN;
    LPARAM lParam = repeatCountOne;
    if (alt) {
        lParam |= altHeldBit;
    }
    // The key was already down before a repeat or a release, but not before a first press. Alt+F4
    // gives lParam 0x20000001 when pressed and 0xE0000001 when released.
    if (!down || key.repeat) {
        lParam |= previousStateBit;
    }
    if (!down) {
        lParam |= transitionBit;
    }
    out->message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    out->wParam = virtualKey;
    out->lParam = lParam;
    return true;
}

// Returns how many messages were written, in the order to deliver them. The caller must provide
// room for two.
int windowMessagesOf(const SDL_WindowEvent& event, const WindowState& state, WindowMessage* out) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        out[0] = {WM_CLOSE, 0, 0};
        return 1;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        out[0] = {WM_SIZE, static_cast<WPARAM>(state.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED),
                  state.drawableSize};
        return 1;
    case SDL_WINDOWEVENT_MINIMIZED:
        // A minimized window reports an empty client area.
        out[0] = {WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0)};
        out[1] = {WM_ACTIVATE, activation(false, true), 0};
        return 2;
    case SDL_WINDOWEVENT_RESTORED:
        // Activation precedes the size here, the reverse of minimizing.
        out[0] = {WM_ACTIVATE, activation(true, false), 0};
        out[1] = {WM_SIZE, SIZE_RESTORED, state.drawableSize};
        return 2;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        out[0] = {WM_ACTIVATE, activation(true, state.minimized), 0};
        return 1;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        out[0] = {WM_ACTIVATE, activation(false, state.minimized), 0};
        return 1;
    default:
        return 0;
    }
}
