// MP3 memory images decoded whole through the ACM MP3 codec (msacm32). The tag frame that
// carries the encoder delay and padding is cut before the codec sees it, so that every codec
// decodes the same frames of music; the decoder's own delay and the encoder's are then dropped
// at the start and the padding at the end, as a gapless decoder does.
#include "platform/sound/acm/mp3_acm.h"

#include <windows.h>
#include <mmreg.h>
#include <msacm.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/sound/core/frame_format.h"
#include "platform/sound/core/wave_format_windows.h"

namespace {

// Bytes of MP3 handed to the codec at a time.
const DWORD inputChunkBytes = 64 * 1024;

bool openCodec(const Mp3Layout& layout, HACMSTREAM& stream) {
    MPEGLAYER3WAVEFORMAT source = {};
    source.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    source.wfx.nChannels = static_cast<WORD>(layout.channels);
    source.wfx.nSamplesPerSec = static_cast<DWORD>(layout.rateHz);
    source.wfx.nAvgBytesPerSec = static_cast<DWORD>(layout.bitrateKbps) * 1000 / 8;
    source.wfx.nBlockAlign = 1;
    source.wfx.wBitsPerSample = 0;
    source.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    source.wID = MPEGLAYER3_ID_MPEG;
    source.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
    source.nBlockSize = static_cast<WORD>(layout.frameBytes);
    source.nFramesPerBlock = 1;
    source.nCodecDelay = 0;
    WAVEFORMATEX target = pcm16WaveFormat(layout.channels, layout.rateHz);
    return acmStreamOpen(&stream, nullptr, &source.wfx, &target, nullptr, 0, 0,
                         ACM_STREAMOPENF_NONREALTIME) == 0;
}

// Runs the codec over data, appending its PCM (in the coded channels) to pcm.
bool runCodec(HACMSTREAM stream, const unsigned char* data, int64_t length,
              std::vector<int16_t>& pcm) {
    DWORD outputBytes = 0;
    if (acmStreamSize(stream, inputChunkBytes, &outputBytes, ACM_STREAMSIZEF_SOURCE) != 0 ||
        outputBytes == 0) {
        outputBytes = inputChunkBytes * 64;
    }
    std::vector<unsigned char> input(inputChunkBytes);
    std::vector<unsigned char> output(outputBytes);
    int64_t at = 0;
    bool first = true;
    for (;;) {
        const DWORD take = static_cast<DWORD>(std::min<int64_t>(inputChunkBytes, length - at));
        const bool last = at + take >= length;
        std::memcpy(input.data(), data + at, take);
        ACMSTREAMHEADER header = {};
        header.cbStruct = sizeof header;
        header.pbSrc = input.data();
        header.cbSrcLength = take;
        header.pbDst = output.data();
        header.cbDstLength = outputBytes;
        if (acmStreamPrepareHeader(stream, &header, 0) != 0) {
            return false;
        }
        const DWORD flags = ACM_STREAMCONVERTF_BLOCKALIGN | (first ? ACM_STREAMCONVERTF_START : 0) |
                            (last ? ACM_STREAMCONVERTF_END : 0);
        const MMRESULT result = acmStreamConvert(stream, &header, flags);
        first = false;
        const DWORD used = header.cbSrcLengthUsed;
        const DWORD produced = header.cbDstLengthUsed;
        acmStreamUnprepareHeader(stream, &header, 0);
        if (result != 0) {
            return !pcm.empty();
        }
        const int16_t* samples = reinterpret_cast<const int16_t*>(output.data());
        pcm.insert(pcm.end(), samples, samples + produced / sizeof(int16_t));
        at += used;
        // Done once the end has been handed over and nothing more comes out; stuck when the
        // codec takes nothing and gives nothing before the end.
        if ((last && produced == 0) || (!last && used == 0 && produced == 0)) {
            return true;
        }
    }
}

} // namespace

bool decodeMp3Image(const unsigned char* data, int64_t length, DecodedTrack& track) {
    track = DecodedTrack();
    Mp3Layout layout;
    if (data == nullptr || length <= 0 || !readMp3Layout(data, length, layout) ||
        layout.audioStart >= length) {
        return false;
    }
    HACMSTREAM stream = nullptr;
    if (!openCodec(layout, stream)) {
        return false;
    }
    std::vector<int16_t> pcm;
    bool decoded = false;
    try {
        decoded = runCodec(stream, data + layout.audioStart, length - layout.audioStart, pcm);
    } catch (const std::bad_alloc&) {
        decoded = false;
    }
    acmStreamClose(stream, 0);
    const int64_t decodedFrames = static_cast<int64_t>(pcm.size()) / layout.channels;
    const int64_t begin = std::min(layout.skipFrames, decodedFrames);
    const int64_t end = layout.lengthFrames >= 0
                            ? std::min(begin + layout.lengthFrames, decodedFrames)
                            : decodedFrames;
    if (!decoded || end <= begin) {
        return false;
    }
    try {
        track.samples.resize(static_cast<size_t>(end - begin) * deviceChannels);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int64_t frame = begin; frame < end; ++frame) {
        for (int c = 0; c < deviceChannels; ++c) {
            const int from = layout.channels == 1 ? 0 : c;
            track.samples[static_cast<size_t>((frame - begin) * deviceChannels + c)] =
                pcm[static_cast<size_t>(frame * layout.channels + from)];
        }
    }
    track.rateHz = layout.rateHz;
    return true;
}
