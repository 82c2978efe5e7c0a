// Key strokes and window changes as the messages the platform would send: system keys, the
// key-message lParam bits, and the activation and size words of minimize, restore and focus.
#include "platform/window/core/core.h"

namespace {

// Key-message lParam bits: repeat count 1, Alt held, previous key state, transition.
const LPARAM repeatCountOne = 1;
const LPARAM altHeldBit = LPARAM(1) << 29;
const LPARAM previousStateBit = LPARAM(1) << 30;
const LPARAM transitionBit = LPARAM(1) << 31;

WPARAM activation(bool active, bool minimized) {
    return MAKEWPARAM(active ? WA_ACTIVE : WA_INACTIVE, minimized ? 1 : 0);
}

} // namespace

WindowMessage keyMessage(const KeyStroke& stroke) {
    bool alt = stroke.alt || stroke.virtualKey == VK_MENU;
    bool system = (alt && !stroke.ctrl) || stroke.virtualKey == VK_F10;
    LPARAM lParam = repeatCountOne;
    if (alt) {
        lParam |= altHeldBit;
    }
    if (!stroke.down || stroke.repeat) {
        lParam |= previousStateBit;
    }
    if (!stroke.down) {
        lParam |= transitionBit;
    }
    UINT message =
        stroke.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    return {message, stroke.virtualKey, lParam};
}

int changeMessages(WindowChange change, const WindowState& state, WindowMessage* out) {
    switch (change) {
    case windowClosed:
        out[0] = {WM_CLOSE, 0, 0};
        return 1;
    case windowResized:
        out[0] = {WM_SIZE, static_cast<WPARAM>(state.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED),
                  state.drawableSize};
        return 1;
    case windowMinimized:
        // A minimized window reports an empty client area.
        out[0] = {WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0)};
        out[1] = {WM_ACTIVATE, activation(false, true), 0};
        return 2;
    case windowRestored:
        out[0] = {WM_ACTIVATE, activation(true, false), 0};
        out[1] = {WM_SIZE, SIZE_RESTORED, state.drawableSize};
        return 2;
    case focusGained:
        out[0] = {WM_ACTIVATE, activation(true, state.minimized), 0};
        return 1;
    case focusLost:
        out[0] = {WM_ACTIVATE, activation(false, state.minimized), 0};
        return 1;
    }
    return 0;
}
