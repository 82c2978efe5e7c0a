// Music stream and show clock: the track read whole into memory and played as one stream,
// whose playback position is the show's only time base.
#pragma once

#include <cstdint>

struct FSOUND_STREAM;

// The track's file in the data directory.
inline constexpr const char* musicFileName = "orvet-lanternfall.mp3";
// The rate the show mixes at and the track is made at (Hz): the track decodes without
// resampling.
inline constexpr int mixingRateHz = 44100;

// The whole music file, exactly musicLength bytes, kept until the process ends: the stream
// plays from it. Null while not read.
extern unsigned char* musicData;
extern int32_t musicLength;
// The stream opened over musicData (null for none) and the channel it plays on (negative while
// the music has not been started).
extern FSOUND_STREAM* musicStream;
extern int32_t musicChannel;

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
