// A short test track made on the spot: two chirps (left rising, right falling) under a slow
// swell, written as a WAV and encoded with lame, so that played audio can be checked against
// the exact source signal at every frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

const int fixtureRateHz = 44100;
const int64_t fixtureFrames = 44100; // one second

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
