// The recording stand-in of the window, message and GL-context services for the shell's tests:
// a backend of the window core, which keeps the class, window and context bookkeeping, the
// queue and the rules; the stand-in records every call in one log, refuses any named call on
// request, and answers message boxes and the queue from a script.
#pragma once

#include <string>
#include <vector>

#include "platform/window/win32.h"

// What DefWindowProcA returns here, so that a caller can tell its result apart.
const LRESULT scriptedDefaultResult = 0x0DEF;
// The quit code PeekMessageA makes up after this many empty polls in a row, so that a loop
// that never ends on its own ends a test instead of hanging it.
const int scriptedIdleLimit = 100000;
const int scriptedGuardQuitCode = -99;

// Nominal frame that AdjustWindowRectEx adds around the client area of a captioned window.
const LONG scriptedBorder = 4;
const LONG scriptedCaption = 20;

// A message box as shown, with the state of the display and the resources at that moment.
struct ScriptedBox {
    std::string text;
    std::string caption;
    UINT type;
    bool displayChanged;
    int cursorCount;
    int liveWindows;
    int liveContexts;
};

struct ScriptedWindow {
    DWORD exStyle;
    DWORD style;
    int x, y, width, height;
    std::string className;
    std::string title;
};

// Empties the log, the script and the bookkeeping: no classes, windows or contexts, the
// desktop mode, a cursor count of 0, no refusals.
void scriptedReset();
// Every later call of that name fails (and does not take effect) until allowed again.
void scriptedRefuse(const std::string& call);
void scriptedAllow(const std::string& call);
// Answers for the next message boxes, in order; unscripted boxes answer with the first button.
void scriptedAnswer(int answer);
// An input message for the newest live window, taken by PeekMessageA in order.
void scriptedQueueInput(UINT message, WPARAM wParam, LPARAM lParam);
// One empty poll of PeekMessageA at this point of the queue.
void scriptedQueueIdle();
// Adds an entry of the caller's own to the log (test stand-ins of the show's functions).
void scriptedRecord(const std::string& entry);

// One entry per call: the call's name, then its main arguments; " refused" when refused.
const std::vector<std::string>& scriptedLog();
const std::vector<ScriptedBox>& scriptedBoxes();
bool scriptedDisplayChanged();
int scriptedCursorCount();
int scriptedLiveWindows();
int scriptedLiveContexts();
bool scriptedClassRegistered(const char* className);
const WNDCLASSA& scriptedLastClass();
const ScriptedWindow& scriptedLastWindow();
const PIXELFORMATDESCRIPTOR& scriptedLastPixelFormat();
const DEVMODEA& scriptedLastMode();
