// A short test track made on the spot: two chirps (left rising, right falling) under a slow
// swell, written as a WAV and encoded with lame, so that played audio can be checked against
// the exact source signal at every frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/music.h"

const int fixtureRateHz = mixingRateHz;
const int64_t fixtureFrames = fixtureRateHz; // one second

// The source signal at a frame, channel 0 (left) or 1 (right), in 16-bit sample units.
double fixtureSample(int64_t frame, int channel);

// Writes the source signal as a 16-bit stereo WAV file.
bool writeFixtureWav(const std::string& path);

// Not on Windows, where the test programs are given their scratch directory and encoder.
#ifndef _WIN32
// Writes fixture.wav and fixture.mp3 into dir; returns the MP3's path, or "" when lame is not
// there or fails.
std::string makeFixtureTrack(const std::string& dir);
#endif

std::vector<char> readFileBytes(const std::string& path);

// The fixture track that a test's runner encoded (LANTERNFALL_FIXTURE_MP3 names it) from the WAV
// that write_fixture_wav made of the source signal; empty without one.
std::vector<char> fixtureTrack();

// RMS difference between count frames of 16-bit stereo audio from frame at and the source from
// sourceFrame, counting the source as silence outside the track.
double rmsAgainstSource(const std::vector<int16_t>& audio, int64_t at, int64_t sourceFrame,
                        int64_t count);
