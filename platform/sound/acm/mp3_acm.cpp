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

namespace {

const int id3HeaderBytes = 10;
const int id3FooterFlag = 0x10;
const int frameHeaderBytes = 4;
const int mpeg1SamplesPerFrame = 1152;
const int mpeg2SamplesPerFrame = 576;
// Samples by which an MP3 decoder's output trails its input (synthesis filter bank and
// overlap), on top of the encoder's delay.
const int64_t decoderDelayFrames = 529;
// Bytes of MP3 handed to the codec at a time.
const DWORD inputChunkBytes = 64 * 1024;
const int outputChannels = 2;

const int mpeg1Kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
const int mpeg2Kbps[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
const int mpeg1RatesHz[3] = {44100, 48000, 32000};

struct FrameHeader {
    int rateHz;
    int channels;
    int kbps;
    int bytes;
    int samples;
    int sideInfoBytes;
};

uint32_t bigEndian32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// A Layer III frame header at p, or false.
bool parseHeader(const unsigned char* p, FrameHeader& header) {
    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0) {
        return false;
    }
    const int version = (p[1] >> 3) & 3; // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
    const int layer = (p[1] >> 1) & 3;   // 1: Layer III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer != 1 || rateIndex == 3) {
        return false;
    }
    const bool mpeg1 = version == 3;
    header.kbps = mpeg1 ? mpeg1Kbps[bitrateIndex] : mpeg2Kbps[bitrateIndex];
    if (header.kbps == 0) {
        return false;
    }
    header.rateHz = mpeg1RatesHz[rateIndex] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
    header.channels = (p[3] >> 6) == 3 ? 1 : 2;
    const int padding = (p[2] >> 1) & 1;
    header.samples = mpeg1 ? mpeg1SamplesPerFrame : mpeg2SamplesPerFrame;
    header.bytes = (mpeg1 ? 144000 : 72000) * header.kbps / header.rateHz + padding;
    header.sideInfoBytes =
        mpeg1 ? (header.channels == 1 ? 17 : 32) : (header.channels == 1 ? 9 : 17);
    return true;
}

// Bytes of an ID3v2 tag at the start of data, 0 without one.
int64_t id3Bytes(const unsigned char* data, int64_t length) {
    if (length < id3HeaderBytes || std::memcmp(data, "ID3", 3) != 0) {
        return 0;
    }
    int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        size = (size << 7) | (data[i] & 0x7f);
    }
    size += id3HeaderBytes + ((data[5] & id3FooterFlag) != 0 ? id3HeaderBytes : 0);
    return std::min(size, length);
}

// The first frame whose successor (when the data reaches it) is a frame too.
int64_t findFirstFrame(const unsigned char* data, int64_t length, int64_t from,
                       FrameHeader& header) {
    for (int64_t at = from; at + frameHeaderBytes <= length; ++at) {
        if (!parseHeader(data + at, header)) {
            continue;
        }
        const int64_t next = at + header.bytes;
        FrameHeader following;
        if (next + frameHeaderBytes > length || parseHeader(data + next, following)) {
            return at;
        }
    }
    return -1;
}

// Reads a Xing/Info tag (with the encoder's extension) or a VBRI tag in the frame at data.
// Returns true when the frame is such a tag frame, which holds no music.
bool readTagFrame(const unsigned char* frame, int64_t available, const FrameHeader& header,
                  Mp3Layout& layout) {
    const int64_t bytes = std::min<int64_t>(header.bytes, available);
    const int64_t xingAt = frameHeaderBytes + header.sideInfoBytes;
    const int64_t vbriAt = frameHeaderBytes + 32;
    if (vbriAt + 4 <= bytes && std::memcmp(frame + vbriAt, "VBRI", 4) == 0) {
        return true;
    }
    if (xingAt + 8 > bytes ||
        (std::memcmp(frame + xingAt, "Xing", 4) != 0 && std::memcmp(frame + xingAt, "Info", 4))) {
        return false;
    }
    const uint32_t flags = bigEndian32(frame + xingAt + 4);
    int64_t at = xingAt + 8;
    if ((flags & 1) != 0 && at + 4 <= bytes) {
        layout.tagFrames = bigEndian32(frame + at);
        at += 4;
    }
    at += ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0) + ((flags & 8) != 0 ? 4 : 0);
    // The encoder's extension: a 9-byte version string, then at offset 21 twelve bits of
    // delay and twelve of padding.
    const int64_t delayAt = at + 21;
    if (layout.tagFrames >= 0 && delayAt + 3 <= bytes) {
        const unsigned char* p = frame + delayAt;
        const int64_t delay = (p[0] << 4) | (p[1] >> 4);
        const int64_t padding = ((p[1] & 0x0f) << 8) | p[2];
        const int64_t total = layout.tagFrames * header.samples;
        if (delay + padding <= total) {
            layout.skipFrames = delay + decoderDelayFrames;
            layout.lengthFrames = total - delay - padding;
        }
    }
    return true;
}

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
    WAVEFORMATEX target = {};
    target.wFormatTag = WAVE_FORMAT_PCM;
    target.nChannels = static_cast<WORD>(layout.channels);
    target.nSamplesPerSec = static_cast<DWORD>(layout.rateHz);
    target.wBitsPerSample = 16;
    target.nBlockAlign = static_cast<WORD>(2 * layout.channels);
    target.nAvgBytesPerSec = target.nSamplesPerSec * target.nBlockAlign;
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

bool readMp3Layout(const unsigned char* data, int64_t length, Mp3Layout& layout) {
    layout = Mp3Layout();
    FrameHeader header;
    const int64_t first = findFirstFrame(data, length, id3Bytes(data, length), header);
    if (first < 0) {
        return false;
    }
    layout.rateHz = header.rateHz;
    layout.channels = header.channels;
    layout.bitrateKbps = header.kbps;
    layout.frameBytes = header.bytes;
    layout.samplesPerFrame = header.samples;
    layout.audioStart = first;
    if (readTagFrame(data + first, length - first, header, layout)) {
        layout.audioStart = std::min<int64_t>(first + header.bytes, length);
        FrameHeader music;
        if (layout.audioStart + frameHeaderBytes <= length &&
            parseHeader(data + layout.audioStart, music)) {
            layout.bitrateKbps = music.kbps;
            layout.frameBytes = music.bytes;
        }
    }
    return true;
}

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
        track.samples.resize(static_cast<size_t>(end - begin) * outputChannels);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int64_t frame = begin; frame < end; ++frame) {
        for (int c = 0; c < outputChannels; ++c) {
            const int from = layout.channels == 1 ? 0 : c;
            track.samples[static_cast<size_t>((frame - begin) * outputChannels + c)] =
                pcm[static_cast<size_t>(frame * layout.channels + from)];
        }
    }
    track.rateHz = layout.rateHz;
    return true;
}
