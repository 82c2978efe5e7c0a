// The 16-bit PCM format as the Windows sound services take it: what the waveOut and WASAPI
// outputs play and what the ACM codec decodes to. Windows builds only.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>

// Interleaved 16-bit PCM of channels channels at rateHz.
inline WAVEFORMATEX pcm16WaveFormat(int channels, int rateHz) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(rateHz);
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(channels * sizeof(int16_t));
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    return format;
}
