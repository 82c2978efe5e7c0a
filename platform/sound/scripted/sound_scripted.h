// A recording stand-in for the sound library: it keeps every call with its arguments, so that
// tests can check the calls that music start makes, in their order and with their values.
#pragma once

#include <string>
#include <vector>

// The calls so far, one line each, e.g. "FSOUND_Init(44100, 32, 0)". A stream handle is
// written "stream" and a null one "null"; a data pointer "data".
const std::vector<std::string>& scriptedSoundCalls();

// The data pointer that the last FSOUND_Stream_Open received (null before any).
const char* scriptedOpenedData();
