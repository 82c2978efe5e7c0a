// The page's entry: hands over to the show's WinMain with no previous instance, an empty command
// line and the ordinary show command, and tells the page when the show is over.
#include <emscripten/emscripten.h>

#include "platform/win32/win32.h"

namespace {

// clang-format off
EM_JS(void, pageShowEnded, (), { lfPage.showEnded(); });
// clang-format on

} // namespace

int main(int, char**) {
    char commandLine[] = "";
    int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOW);
    pageShowEnded();
    return status;
}
