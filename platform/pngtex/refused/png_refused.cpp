// A PNG-to-texture loader that refuses every picture: the stand-in the Windows build links
// where a test reaches the loader without looking at pictures, and the show's loader there until
// the platform's own one is built. It keeps the contract's failure half: a new texture name is
// neither made nor left bound, 0 comes back, and info is not written.
#include "platform/pngtex/pngtex.h"

unsigned int pngBind(const char*, int, int, pngInfo*, int, int, int) {
    return 0;
}
