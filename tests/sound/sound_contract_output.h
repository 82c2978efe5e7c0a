// How the sound contract suite opens the output it checks, on each system: the output the
// runner names in LANTERNFALL_SOUND_DEVICE alone, or the system's own order when it names none.
#pragma once

// FSOUND_Init(rateHz, channels, 0) on the named output, or on the order; true when it opened.
bool initContractOutput(int rateHz, int channels);

// The name of the output that opened, "" for none.
const char* contractOutputName();
