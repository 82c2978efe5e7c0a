// The presentation clock's reports on Windows: the program's buffer swaps are linked through
// this wrap of the platform's SwapBuffers, which tells the clock when each frame was handed to
// the screen. The platform's GL swap gives no presentation time of its own; the moment the swap
// returns stands for it, as the SDL backend's swap completion does where GLX has no better one.
#include <windows.h>

#include "platform/present/present.h"

// The platform's own swap, under the name the linker's wrap gives it.
extern "C" BOOL WINAPI __real_SwapBuffers(HDC dc);

extern "C" BOOL WINAPI __wrap_SwapBuffers(HDC dc) {
    const BOOL swapped = __real_SwapBuffers(dc);
    if (swapped) {
        presentFrameShown(steadyNowNs());
    }
    return swapped;
}
