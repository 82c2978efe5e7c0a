// The sound library's interface as the show calls it: initialisation, a stream opened over a
// memory image, playback, position query and seeking. The core (core/) provides it over each
// system's decoder and outputs; the still and scripted stand-ins provide it for the tests.
#pragma once

extern "C" {

struct FSOUND_STREAM;  // opaque stream handle
struct FSOUND_DSPUNIT; // opaque DSP unit handle; the show passes none

// Output types of FSOUND_SetOutput.
#define FSOUND_OUTPUT_WINMM 1

// Stream mode bits of FSOUND_Stream_Open.
#define FSOUND_LOADMEMORY 0x8000    // the name argument is a memory image of length bytes
#define FSOUND_MPEGACCURATE 0x20000 // sample-exact length and seeking for MPEG data
// The library's default sample-format bits, passed along with the others; every stream here
// decodes to 16-bit stereo at the mixing rate whatever they hold.
#define FSOUND_DEFAULT_FORMAT 0x130

// Channel argument of FSOUND_Stream_PlayEx: any free channel.
#define FSOUND_FREE -1

signed char FSOUND_SetOutput(int outputType);
signed char FSOUND_Init(int mixRate, int maxSoftwareChannels, unsigned int flags);
void FSOUND_Close();

FSOUND_STREAM* FSOUND_Stream_Open(const char* nameOrData, unsigned int mode, int offset,
                                  int length);
int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* stream, FSOUND_DSPUNIT* dsp,
                         signed char startPaused);
signed char FSOUND_SetPaused(int channel, signed char paused);
int FSOUND_Stream_GetTime(FSOUND_STREAM* stream);
signed char FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms);
}
