// The scripted stand-in's script and bookkeeping: the state the platform keeps (class registry,
// windows, device and rendering contexts, display mode, cursor count), what a test scripts
// (input, answers, refusals), the call log and the queries of the tests.
#include "platform/window/scripted/window_scripted.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "platform/window/scripted/layer_scripted.h"

namespace scriptedLayer {

std::vector<std::string> callLog;
std::vector<ScriptedBox> boxes;
std::set<std::string> refused;
std::deque<int> answers;
std::deque<ScriptedInput> inputs;
std::vector<RegisteredClass> classes;
std::vector<std::unique_ptr<WindowRecord>> windows;
std::vector<std::unique_ptr<ContextRecord>> contexts;
bool displayChanged = false;
int cursorCount = 0;
bool quitPosted = false;
int quitCode = 0;
int emptyPolls = 0;
ATOM nextAtom = firstAtom;
WNDCLASSA lastClass;
ScriptedWindow lastWindow;
PIXELFORMATDESCRIPTOR lastPixelFormat;
DEVMODEA lastMode;

bool logCall(const std::string& entry, const std::string& call) {
    bool refuse = refused.count(call) != 0;
    callLog.push_back(refuse ? entry + " refused" : entry);
    return refuse;
}

std::vector<RegisteredClass>::iterator findClass(const char* name) {
    return std::find_if(classes.begin(), classes.end(), [name](const RegisteredClass& c) {
        return strcasecmp(c.name.c_str(), name) == 0;
    });
}

bool isLive(HWND window) {
    return std::any_of(windows.begin(), windows.end(),
                       [window](const std::unique_ptr<WindowRecord>& w) {
                           return handleOf(w.get()) == window && w->live;
                       });
}

bool isLive(HGLRC context) {
    return std::any_of(contexts.begin(), contexts.end(),
                       [context](const std::unique_ptr<ContextRecord>& c) {
                           return handleOf(c.get()) == context && c->live;
                       });
}

int countLiveWindows() {
    return static_cast<int>(
        std::count_if(windows.begin(), windows.end(),
                      [](const std::unique_ptr<WindowRecord>& w) { return w->live; }));
}

int countLiveContexts() {
    return static_cast<int>(
        std::count_if(contexts.begin(), contexts.end(),
                      [](const std::unique_ptr<ContextRecord>& c) { return c->live; }));
}

HWND newestLiveWindow() {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->live) {
            return handleOf(it->get());
        }
    }
    return nullptr;
}

LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!isLive(window) || recordOf(window)->procedure == nullptr) {
        return 0;
    }
    return recordOf(window)->procedure(window, message, wParam, lParam);
}

bool hasCaption(DWORD style) {
    return (style & WS_CAPTION) == WS_CAPTION;
}

std::string hex(unsigned long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%04lx", value);
    return text;
}

} // namespace scriptedLayer

using namespace scriptedLayer;

void scriptedReset() {
    callLog.clear();
    boxes.clear();
    refused.clear();
    answers.clear();
    inputs.clear();
    classes.clear();
    windows.clear();
    contexts.clear();
    displayChanged = false;
    cursorCount = 0;
    quitPosted = false;
    quitCode = 0;
    emptyPolls = 0;
    nextAtom = firstAtom;
    lastClass = WNDCLASSA{};
    lastWindow = ScriptedWindow{};
    lastPixelFormat = PIXELFORMATDESCRIPTOR{};
    lastMode = DEVMODEA{};
}

void scriptedRefuse(const std::string& call) {
    refused.insert(call);
}

void scriptedAllow(const std::string& call) {
    refused.erase(call);
}

void scriptedAnswer(int answer) {
    answers.push_back(answer);
}

void scriptedQueueInput(UINT message, WPARAM wParam, LPARAM lParam) {
    inputs.push_back({false, message, wParam, lParam});
}

void scriptedQueueIdle() {
    inputs.push_back({true, 0, 0, 0});
}

void scriptedRecord(const std::string& entry) {
    callLog.push_back(entry);
}

const std::vector<std::string>& scriptedLog() {
    return callLog;
}

const std::vector<ScriptedBox>& scriptedBoxes() {
    return boxes;
}

bool scriptedDisplayChanged() {
    return displayChanged;
}

int scriptedCursorCount() {
    return cursorCount;
}

int scriptedLiveWindows() {
    return countLiveWindows();
}

int scriptedLiveContexts() {
    return countLiveContexts();
}

bool scriptedClassRegistered(const char* className) {
    return findClass(className) != classes.end();
}

const WNDCLASSA& scriptedLastClass() {
    return lastClass;
}

const ScriptedWindow& scriptedLastWindow() {
    return lastWindow;
}

const PIXELFORMATDESCRIPTOR& scriptedLastPixelFormat() {
    return lastPixelFormat;
}

const DEVMODEA& scriptedLastMode() {
    return lastMode;
}
