// The page's entry until the window layer's web backend brings its own: hands over to the
// show's WinMain with no previous instance, an empty command line and the ordinary show command.
#include "platform/win32/win32.h"

int main(int, char**) {
    char commandLine[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOW);
}
