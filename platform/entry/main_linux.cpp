// The process entry: starts the display-mode guardian while the process is still single and
// unconnected, hands over to the show's WinMain with no previous instance, an empty command
// line (the show takes no options) and the ordinary show command, and lets the guardian go.
#include "platform/window/randr/mode_guardian_randr.h"
#include "platform/window/win32.h"

int main(int, char**) {
    startModeGuardian();
    char commandLine[] = "";
    int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOW);
    stopModeGuardian();
    return status;
}
