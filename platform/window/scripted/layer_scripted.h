// What the recording stand-in's two files share: the script (queued input, answers, refusals),
// the call log and what the stand-in records beyond the core's registries. Internal to
// platform/window/scripted/.
#pragma once

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/window/core/core.h"
#include "platform/window/scripted/window_scripted.h"

namespace scriptedLayer {

struct ScriptedInput {
    bool idle;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

extern std::vector<std::string> callLog;
extern std::vector<ScriptedBox> boxes;
extern std::set<std::string> refused;
extern std::deque<int> answers;
extern std::deque<ScriptedInput> inputs;
extern bool displayChanged;
extern int emptyPolls;
extern WNDCLASSA lastClass;
extern ScriptedWindow lastWindow;
extern PIXELFORMATDESCRIPTOR lastPixelFormat;
extern DEVMODEA lastMode;

// The watch: logs the call, keeps what it was given, and refuses what the script names.
bool watchCall(const WindowCall& call);

} // namespace scriptedLayer
