// A sound library with no device and no decoder: its position moves only when seeked. The
// offline renderer places the show clock at each frame's time through it.
#include "platform/sound/sound.h"

namespace {

struct StillClock {
    int positionMs;
};

StillClock stillClock = {0};

} // namespace

struct FSOUND_STREAM {
    int unused;
};

namespace {
FSOUND_STREAM stillStream = {0};
}

signed char FSOUND_SetOutput(int) {
    return 1;
}

signed char FSOUND_Init(int, int, unsigned int) {
    return 1;
}

void FSOUND_Close() {}

FSOUND_STREAM* FSOUND_Stream_Open(const char*, unsigned int, int, int) {
    return &stillStream;
}

int FSOUND_Stream_PlayEx(int, FSOUND_STREAM*, FSOUND_DSPUNIT*, signed char) {
    return 0;
}

signed char FSOUND_SetPaused(int, signed char) {
    return 1;
}

// Any stream, the null one included, reads and moves the one still clock.
int FSOUND_Stream_GetTime(FSOUND_STREAM*) {
    return stillClock.positionMs;
}

signed char FSOUND_Stream_SetTime(FSOUND_STREAM*, int ms) {
    stillClock.positionMs = ms;
    return 1;
}
