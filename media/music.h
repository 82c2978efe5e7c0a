// Music stream and show clock: the track read whole into memory and played as one stream,
// whose playback position is the show's only time base.
#pragma once

#include <cstdint>

// The show clock in milliseconds: the music position sampled at the start of the current
// frame. Always holds a whole number.
extern float showTimeMs;

// Reads the track into memory and starts it playing; a later run leaves the music alone.
void startMusic();

// The stream's playback position in whole milliseconds.
int32_t musicPositionMs();

// Moves the music, and so the show clock, to ms milliseconds. Returns the library's success
// flag, which no caller uses.
int seekMusicMs(int32_t ms);
