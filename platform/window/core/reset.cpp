// The core back to the program's start, for a stand-in between tests: each file's part in an
// order in which nothing released still needs what was released before it.
#include "platform/window/core/core_internal.h"

void resetWindowCore() {
    // Contexts first: a context's release may need its window's surface.
    resetContexts();
    resetWindows();
    resetQueue();
    resetCursor();
}
