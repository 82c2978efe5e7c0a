// The layout of an MP3 memory image as a gapless decoder needs it: where the music's first frame
// starts (after an ID3v2 tag and the encoder's tag frame), its format, and the encoder delay and
// padding that the tag frame tells, so that frame 0 is the first sample of the music. Shared by
// the decoders that hand the frames to a system codec (waveout/, web/).
#pragma once

#include <cstdint>
#include <vector>

// What the first frame and the encoder's tag tell of a stream. Exposed for the tests.
struct Mp3Layout {
    int64_t audioStart = 0; // byte offset of the first frame of music (after any tag frame)
    int rateHz = 0;
    int channels = 0;          // 1 or 2, as coded
    int bitrateKbps = 0;       // of the first frame
    int frameBytes = 0;        // of the first frame
    int samplesPerFrame = 0;   // 1152 or 576
    int64_t tagFrames = -1;    // frames of music the tag counts, -1 without one
    int64_t skipFrames = 0;    // decoded frames to drop at the start
    int64_t lengthFrames = -1; // frames of music once the padding is cut, -1 when not told
};

// Finds the first MP3 frame of data (after an ID3v2 tag) and reads its encoder tag. False when
// no Layer III frame starts the data.
bool readMp3Layout(const unsigned char* data, int64_t length, Mp3Layout& layout);

// One MP3 frame of an image: where it starts, its length, and the bytes of its main data (what
// follows the header, the CRC and the side information), from which later frames may borrow.
struct Mp3Frame {
    int64_t offset;
    int bytes;
    int mainDataBytes;
};

// The frames that follow one another from byte `from` on, up to the first bytes that start no
// Layer III frame (the end of the image, a trailing tag, damage) or a frame cut short by the end.
std::vector<Mp3Frame> listMp3Frames(const unsigned char* data, int64_t length, int64_t from);
