// The recording stand-in's script and record: what a test scripts (input, answers, refusals),
// the one log of every call the core saw, what the calls were given, and the tests' queries,
// which read the core's own registries.
#include "platform/window/scripted/layer_scripted.h"

namespace scriptedLayer {

std::vector<std::string> callLog;
std::vector<ScriptedBox> boxes;
std::set<std::string> refused;
std::deque<int> answers;
std::deque<ScriptedInput> inputs;
bool displayChanged = false;
int emptyPolls = 0;
WNDCLASSA lastClass;
ScriptedWindow lastWindow;
PIXELFORMATDESCRIPTOR lastPixelFormat;
DEVMODEA lastMode;

bool watchCall(const WindowCall& call) {
    // What a call was given is kept whether or not it goes ahead; a class only once the
    // registration is let through.
    if (call.window != nullptr) {
        const WindowRecord& w = *call.window;
        lastWindow = {w.exStyle, w.style, w.x, w.y, w.width, w.height, w.className, w.title};
    }
    if (call.format != nullptr) {
        lastPixelFormat = *call.format;
    }
    if (call.mode != nullptr) {
        lastMode = *call.mode;
    }
    const bool refuse = refused.count(call.name) != 0;
    callLog.push_back(refuse ? call.line + " refused" : call.line);
    if (!refuse && call.windowClass != nullptr) {
        lastClass = *call.windowClass;
    }
    return !refuse;
}

} // namespace scriptedLayer

using namespace scriptedLayer;

void scriptedReset() {
    // The core's records go first: their release is no call of the show's.
    resetWindowCore();
    callLog.clear();
    boxes.clear();
    refused.clear();
    answers.clear();
    inputs.clear();
    displayChanged = false;
    emptyPolls = 0;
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
    return cursorDisplayCount();
}

int scriptedLiveWindows() {
    return static_cast<int>(liveWindowList().size());
}

int scriptedLiveContexts() {
    return liveContextCount();
}

bool scriptedClassRegistered(const char* className) {
    return classRegistered(className);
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
