// MP3 frame headers, the ID3v2 tag's length, the encoder's tag frame (Xing/Info with the
// encoder's delay and padding, or VBRI) and the run of frames, read from a memory image.
#include "platform/sound/core/mp3_layout.h"

#include <algorithm>
#include <cstring>

namespace {

const int id3HeaderBytes = 10;
const int id3FooterFlag = 0x10;
const int frameHeaderBytes = 4;
// The CRC that follows the header where the protection bit is clear.
const int crcBytes = 2;
const int mpeg1SamplesPerFrame = 1152;
const int mpeg2SamplesPerFrame = 576;
// Samples by which an MP3 decoder's output trails its input (synthesis filter bank and
// overlap), on top of the encoder's delay.
const int64_t decoderDelayFrames = 529;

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
    bool crc;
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
    header.crc = (p[1] & 1) == 0;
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

std::vector<Mp3Frame> listMp3Frames(const unsigned char* data, int64_t length, int64_t from) {
    std::vector<Mp3Frame> frames;
    FrameHeader header;
    for (int64_t at = from; at >= 0 && at + frameHeaderBytes <= length; at += header.bytes) {
        if (!parseHeader(data + at, header) || at + header.bytes > length) {
            break;
        }
        const int overhead = frameHeaderBytes + (header.crc ? crcBytes : 0) + header.sideInfoBytes;
        frames.push_back({at, header.bytes, std::max(0, header.bytes - overhead)});
    }
    return frames;
}
