// When a swapped frame was seen: GLX_OML_sync_control's presentation time of the swap where
// the display offers it (on Mesa's DRI3 the X Present extension's completion time), else the
// moment the X server has taken the swap's drawing (a software swap is seen at once).
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/present/present.h"
#include "platform/window/sdl/layer_sdl.h"

namespace {

using QueryExtensions = const char* (*)(Display*, int);
// glXWaitForSbcOML: waits for swap number target (0: the latest one asked for) to complete and
// gives the system time of its presentation (UST, microseconds of the monotonic clock).
using WaitForSbc = int (*)(Display*, unsigned long, int64_t, int64_t*, int64_t*, int64_t*);

// A presentation time further than this from the moment it is read is not the steady clock's.
const int64_t trustedSkewNs = 1000000000;
const int64_t nsPerUst = 1000;

struct OmlState {
    Display* display;
    WaitForSbc waitForSbc;
};

OmlState oml = {nullptr, nullptr};

// The presentation-time call for the display of window, looked up once per display.
WaitForSbc omlFor(Display* display) {
    if (display == oml.display) {
        return oml.waitForSbc;
    }
    oml = {display, nullptr};
    auto query =
        reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    const char* extensions = query != nullptr ? query(display, DefaultScreen(display)) : nullptr;
    if (extensions != nullptr && std::strstr(extensions, "GLX_OML_sync_control") != nullptr) {
        oml.waitForSbc = reinterpret_cast<WaitForSbc>(SDL_GL_GetProcAddress("glXWaitForSbcOML"));
    }
    return oml.waitForSbc;
}

} // namespace

int64_t frameShownNs(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return steadyNowNs();
    }
    Display* display = info.info.x11.display;
    WaitForSbc waitForSbc = omlFor(display);
    int64_t ust = 0, msc = 0, sbc = 0;
    if (waitForSbc != nullptr && waitForSbc(display, info.info.x11.window, 0, &ust, &msc, &sbc)) {
        int64_t now = steadyNowNs();
        int64_t shown = ust * nsPerUst;
        if (std::llabs(now - shown) < trustedSkewNs) {
            return shown;
        }
        return now;
    }
    XSync(display, False);
    return steadyNowNs();
}
