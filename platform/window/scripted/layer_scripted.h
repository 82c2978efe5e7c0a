// What the scripted stand-in's files share: the records behind the handles, the script (queued
// input, answers, refusals) and the bookkeeping, and the helpers that log a call and find a
// live window or context. Internal to platform/window/scripted/.
#pragma once

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/window/scripted/window_scripted.h"

namespace scriptedLayer {

// What the handles point to. The platform's headers define the handle types' own structures,
// so the records have names of their own and handles are converted to and from them.
struct WindowRecord;

struct DcRecord {
    WindowRecord* window;
};

struct WindowRecord {
    ScriptedWindow info;
    WNDPROC procedure;
    bool live;
    bool formatSet;
    DcRecord dc;
};

struct ContextRecord {
    bool live;
};

inline WindowRecord* recordOf(HWND window) {
    return reinterpret_cast<WindowRecord*>(window);
}
inline HWND handleOf(WindowRecord* window) {
    return reinterpret_cast<HWND>(window);
}
inline DcRecord* recordOf(HDC dc) {
    return reinterpret_cast<DcRecord*>(dc);
}
inline HDC handleOf(DcRecord* dc) {
    return reinterpret_cast<HDC>(dc);
}
inline ContextRecord* recordOf(HGLRC context) {
    return reinterpret_cast<ContextRecord*>(context);
}
inline HGLRC handleOf(ContextRecord* context) {
    return reinterpret_cast<HGLRC>(context);
}

struct ScriptedInput {
    bool idle;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct RegisteredClass {
    std::string name;
    WNDCLASSA windowClass;
};

const ATOM firstAtom = 0xC000;
const int onlyFormat = 1;

extern std::vector<std::string> callLog;
extern std::vector<ScriptedBox> boxes;
extern std::set<std::string> refused;
extern std::deque<int> answers;
extern std::deque<ScriptedInput> inputs;
extern std::vector<RegisteredClass> classes;
extern std::vector<std::unique_ptr<WindowRecord>> windows;
extern std::vector<std::unique_ptr<ContextRecord>> contexts;
extern bool displayChanged;
extern int cursorCount;
extern bool quitPosted;
extern int quitCode;
extern int emptyPolls;
extern ATOM nextAtom;
extern WNDCLASSA lastClass;
extern ScriptedWindow lastWindow;
extern PIXELFORMATDESCRIPTOR lastPixelFormat;
extern DEVMODEA lastMode;

// Logs the call and tells whether it is refused.
bool logCall(const std::string& entry, const std::string& call);
std::vector<RegisteredClass>::iterator findClass(const char* name);
bool isLive(HWND window);
bool isLive(HGLRC context);
int countLiveWindows();
int countLiveContexts();
HWND newestLiveWindow();
// Calls the window's procedure; 0 for a window that is gone or has none.
LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool hasCaption(DWORD style);
std::string hex(unsigned long value);

} // namespace scriptedLayer
