// Modal message boxes as SDL message boxes: OK, OK/Cancel, Yes/No or Yes/No/Cancel; Return
// answers with the first button, Escape with Cancel, or No where there is no Cancel. Where no
// box can be shown the core writes the caption and text to standard error and the first button
// answers: so without any display named, where no box is tried at all (a dialog program
// installed there would only fail to open a display, and SDL takes its failure for an answer).
// A question on a display that can show windows and no box (a Wayland session with neither
// Xwayland nor the dialog program SDL's Wayland boxes run) ends the run rather than be
// answered unasked. A display that goes away while its box is up ends the run as its loss.
// A box lives no longer than the process that asked: SDL draws an X box in a child process of
// its own, and runs the dialog program in one, which is made to end with the show; SIGINT and
// SIGTERM at a box end the run at once with status 0.
#include <X11/Xlib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/window/sdl/layer_sdl.h"

namespace {

// The process that is showing a box, or 0 while none is shown; a child forked meanwhile is the
// box's own process.
pid_t boxOwner = 0;

// Status of a box's process whose display went away; the show tells the loss itself.
const int boxDisplayGoneStatus = 1;

// In a box's process, Xlib's handler of a lost connection would end it through exit(), whose
// static destructors can wait for the show's threads, which are not in this process: the box's
// process ends at once instead.
int endBoxWithDisplayGone(Display*) {
    _exit(boxDisplayGoneStatus);
}

// In every child forked while a box is being shown: end when the show ends, and at once if it
// already has.
void boxEndsWithOwner() {
    if (boxOwner != 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        XSetIOErrorHandler(endBoxWithDisplayGone);
        if (getppid() != boxOwner) {
            _exit(0);
        }
    }
}

int showBox(const SDL_MessageBoxData& box, int* answer) {
    static bool handlerAdded = false;
    if (!handlerAdded) {
        handlerAdded = pthread_atfork(nullptr, nullptr, boxEndsWithOwner) == 0;
    }
    // A display that answered before the box and does not after it went away while the box
    // was up (the box's process then failed, or its failure came back as an answer).
    const bool answeredBefore = namedDisplaysAnswer();
    catchQuitSignals();
    endAtQuitSignal(true);
    boxOwner = getpid();
    int result = SDL_ShowMessageBox(&box, answer);
    boxOwner = 0;
    endAtQuitSignal(false);
    if (answeredBefore && !namedDisplaysAnswer()) {
        endWithDisplayLost();
    }
    return result;
}

// Exit status of a run that ends at a question no box could ask, as any run that cannot open
// its window.
const int unansweredStatus = 0;

const Uint32 returnKey = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
const Uint32 escapeKey = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;

struct ButtonSet {
    int count;
    SDL_MessageBoxButtonData buttons[3];
};

ButtonSet buttonsFor(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {2, {{returnKey, IDOK, "OK"}, {escapeKey, IDCANCEL, "Cancel"}}};
    case MB_YESNOCANCEL:
        return {3, {{returnKey, IDYES, "Yes"}, {0, IDNO, "No"}, {escapeKey, IDCANCEL, "Cancel"}}};
    case MB_YESNO:
        return {2, {{returnKey, IDYES, "Yes"}, {escapeKey, IDNO, "No"}}};
    default:
        return {1, {{returnKey | escapeKey, IDOK, "OK"}}};
    }
}

Uint32 iconFor(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING:
        return SDL_MESSAGEBOX_WARNING;
    default:
        // Information and question both show the information icon: SDL has no question icon.
        return SDL_MESSAGEBOX_INFORMATION;
    }
}

int escapeAnswer(const ButtonSet& set) {
    for (int i = 0; i < set.count; ++i) {
        if (set.buttons[i].flags & escapeKey) {
            return set.buttons[i].buttonid;
        }
    }
    return set.buttons[0].buttonid;
}

} // namespace

bool showSdlBox(WindowRecord* owner, const char* text, const char* caption, UINT type,
                int* answer) {
    ButtonSet set = buttonsFor(type);
    SDL_MessageBoxData box = {};
    box.flags = iconFor(type) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = owner != nullptr ? sdlWindowOf(owner) : nullptr;
    box.title = caption;
    box.message = text;
    box.numbuttons = set.count;
    box.buttons = set.buttons;
    // On a loaded machine SDL's box fails now and then although the display is there (its own
    // process finds no way to the server in time): try again for a moment before taking it as
    // no display (attempts, ms apart).
    const int boxAttempts = 5;
    const Uint32 boxRetryMs = 300;
    if (!displayNamed()) {
        return false;
    }
    int pressed = -1;
    int shown = showBox(box, &pressed);
    for (int attempt = 1; shown != 0 && attempt < boxAttempts; ++attempt) {
        SDL_Delay(boxRetryMs);
        pressed = -1;
        shown = showBox(box, &pressed);
    }
    if (shown != 0) {
        if (set.count > 1) {
            std::fprintf(stderr, "%s: %s\n", caption, text);
            std::fprintf(stderr,
                         "No box can be shown on this display to ask this (%s); the "
                         "program ends unanswered.\n",
                         SDL_GetError());
            std::fflush(stderr);
            // At once: the sound library's thread may run, and the guardian ends with the show.
            _exit(unansweredStatus);
        }
        return false;
    }
    // A box closed without a button answers as Escape would.
    *answer = pressed < 0 ? escapeAnswer(set) : pressed;
    return true;
}
