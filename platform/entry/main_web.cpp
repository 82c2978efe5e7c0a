// The page's entry: hands over to the show's WinMain with no previous instance, an empty command
// line and the ordinary show command, and when the show is over, however it ended, closes the
// sound output and tells the page.
#include <emscripten/emscripten.h>

#include "platform/sound/sound.h"
#include "platform/window/win32.h"

namespace {

// clang-format off
EM_JS(void, pageShowEnded, (), { lfPage.showEnded(); });
// clang-format on

} // namespace

int main(int, char**) {
    char commandLine[] = "";
    int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOW);
    // A page runs no exit handlers: the music stops here, before the notice says the show ended.
    FSOUND_Close();
    pageShowEnded();
    return status;
}
