// The YUV4MPEG2 reader: the header's size, rate, chroma layout and range; frames read whole and
// converted in 16-bit fixed point (chroma taken from the sample covering each pixel).
#include "render/y4m_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "render/flash_check.h"

namespace {

// Turns a YUV4MPEG2 stream into checked header values and then, frame by frame, into planes or
// RGB. openY4mInput must succeed first: it fills the Y4mInput whose size, chroma shifts and range
// fix how many bytes readY4mFrame takes and how planesToRgb walks them. readY4mFrameRgb is
// readY4mFrame followed by that conversion, and the planes stay in input->frame until the next
// read. Failures come back as a RenderOutcome, while a clean end of stream is a success with *got
// false.
const char streamMagic[] = "YUV4MPEG2";
const char frameMagic[] = "FRAME";
// Bounds the header and each FRAME line alike, so input without a newline cannot grow the string
// without end.
const size_t maxHeaderBytes = 4096;
// Limits one side. Two sides at this limit still multiply to 2^28 pixels, so openY4mInput checks
// the area as well.
const int maxSide = 16384;
// A frame's bytes are read in pieces of at most this many, the buffer growing with what came,
// so that a stream claiming a large frame and ending early sets little aside.
const size_t readPieceBytes = size_t(1) << 20;
// The check keeps the frames of a second by number mod 2^16 (flash_check.cpp): a second must
// hold fewer than 16384.
const int64_t maxFramesPerSecond = 16000;
const int64_t secondUs = 1000000;

const int fixedShift = 16;
const int32_t fixedHalf = 1 << 15;
// Limited range: luma 16..235 and chroma 16..240 about 128 stretched to 0..255.
const int32_t limitedLumaScale = 76309;   // 255 / 219
const int32_t limitedChromaScale = 74711; // 255 / 224
const int limitedLumaFloor = 16;

// One line up to '\n' (not kept); 0 at end of file before any byte, -1 when too long.
int readLine(FILE* file, std::string* line) {
    line->clear();
    // c is an int so that a byte 0xFF stays distinct from EOF.
    for (int c; (c = std::getc(file)) != EOF;) {
        if (c == '\n') {
            return 1;
        }
        // Tested before the byte is added: a line of exactly 4096 bytes passes, and one more byte
        // refuses it.
        if (line->size() >= maxHeaderBytes) {
            return -1;
        }
        line->push_back(static_cast<char>(c));
    }
    // Bytes without a closing newline are malformed: "FRA" and then the end gives -1, so a cut
    // marker is not taken for a clean end. A read error before any byte gives 0 too, which is why
    // callers ask ferror.
    return line->empty() ? 0 : -1;
}

bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t* value) {
    // strtoll would accept leading blanks and a sign; demanding a digit first refuses " 30", "+30"
    // and "-30".
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // look like a failure here.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // *end is the first character not converted: "30x" stops at the x and is refused. On failure
    // *value is left as it was.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

RenderOutcome takeChroma(const std::string& layout, Y4mInput* input) {
    // Clears the 4:2:0 default that openY4mInput set, so that "C444" really ends with both shifts
    // 0.
    input->chromaShiftX = input->chromaShiftY = 0;
    input->mono = false;
    if (layout == "444") {
        return renderOk();
    }
    if (layout == "422") {
        input->chromaShiftX = 1;
        return renderOk();
    }
    // These names differ in where the chroma samples sit, not in plane sizes, so one pair of
    // shifts serves them all.
    if (layout == "420" || layout == "420jpeg" || layout == "420mpeg2" || layout == "420paldv") {
        input->chromaShiftX = input->chromaShiftY = 1;
        return renderOk();
    }
    if (layout == "mono") {
        input->mono = true;
        return renderOk();
    }
    // Layouts such as 420p10 end here: their samples take two bytes, which frameBytes and
    // planesToRgb do not allow for.
    return renderFailure("the stream's chroma layout C" + layout +
                         " is not one the check reads (8-bit 444, 422, 420 or mono)");
}

RenderOutcome takeParameter(const std::string& word, Y4mInput* input) {
    // word has at least one character, because openY4mInput cuts words starting at a non-blank.
    const std::string value = word.substr(1);
    int64_t number = 0;
    switch (word[0]) {
    case 'W':
    case 'H':
        if (!parseNumber(value, 1, maxSide, &number)) {
            return renderFailure("the stream's size " + word + " is not from 1 to " +
                                 std::to_string(maxSide));
        }
        (word[0] == 'W' ? input->width : input->height) = static_cast<int>(number);
        return renderOk();
    // Both halves must be at least 1, so "F0:0", the format's unknown rate, is refused and
    // y4mFrameTimeUs never divides by zero. "F30000:1001" gives rateNum 30000 and rateDen 1001.
    case 'F': {
        const size_t colon = value.find(':');
        if (colon == std::string::npos ||
            !parseNumber(value.substr(0, colon), 1, INT32_MAX, &input->rateNum) ||
            !parseNumber(value.substr(colon + 1), 1, INT32_MAX, &input->rateDen)) {
            return renderFailure("the stream's frame rate " + word + " is not a known rate");
        }
        return renderOk();
    }
    case 'C':
        return takeChroma(value, input);
    // Other X words are passed over. Without a COLORRANGE word fullRange keeps the false it was
    // initialised with, so the stream counts as limited range.
    case 'X':
        if (value == "COLORRANGE=FULL") {
            input->fullRange = true;
        } else if (value == "COLORRANGE=LIMITED") {
            input->fullRange = false;
        }
        return renderOk();
    default: // interlacing, aspect and others do not change the pixels' values
        return renderOk();
    }
}

int64_t frameBytes(const Y4mInput& input) {
    const int64_t luma = static_cast<int64_t>(input.width) * input.height;
    if (input.mono) {
        return luma;
    }
    // Odd sides round up, so the last column and row have chroma too: 5x3 in 4:2:0 has 15 luma
    // bytes and two 3x2 chroma planes, 27 bytes in all.
    const int64_t chromaWidth = (input.width + (1 << input.chromaShiftX) - 1) >> input.chromaShiftX;
    const int64_t chromaHeight =
        (input.height + (1 << input.chromaShiftY) - 1) >> input.chromaShiftY;
    return luma + 2 * chromaWidth * chromaHeight;
}

// The planes of one frame as RGB; cb and cr are null for mono.
void planesToRgb(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int width, int height,
                 int shiftX, int shiftY, bool fullRange, uint8_t* rgb) {
    // Must round as frameBytes does, or each chroma row would start at the wrong byte.
    const int chromaWidth = (width + (1 << shiftX) - 1) >> shiftX;
    for (int y = 0; y < height; ++y) {
        const uint8_t* lumaRow = luma + static_cast<size_t>(y) * width;
        // With shiftY 1, rows 0 and 1 both read chroma row 0, rows 2 and 3 row 1.
        const size_t chromaRow = static_cast<size_t>(y >> shiftY) * chromaWidth;
        uint8_t* out = rgb + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x, out += 3) {
            int32_t l = lumaRow[x];
            // Chroma is centred on 0 as ycbcrToRgb expects; a missing plane gives 0, which makes
            // the pixel grey.
            int32_t u = cb != nullptr ? cb[chromaRow + (x >> shiftX)] - 128 : 0;
            int32_t v = cr != nullptr ? cr[chromaRow + (x >> shiftX)] - 128 : 0;
            if (!fullRange) {
                // 16 becomes 0, and 235 becomes (219 * 76309 + 32768) >> 16 = 255. Luma outside
                // 16..235 leaves 0..255 here and is clamped in ycbcrToRgb.
                l = ((l - limitedLumaFloor) * limitedLumaScale + fixedHalf) >> fixedShift;
                u = (u * limitedChromaScale) >> fixedShift;
                v = (v * limitedChromaScale) >> fixedShift;
            }
            ycbcrToRgb(l, u, v, out);
        }
    }
}

} // namespace

RenderOutcome openY4mInput(FILE* file, Y4mInput* input) {
    *input = Y4mInput{};
    input->file = file;
    input->chromaShiftX = input->chromaShiftY = 1; // C420jpeg when the header names none
    std::string header;
    const int read = readLine(file, &header);
    // The character after the magic must be a blank or the end of the line, so "YUV4MPEG2X" is
    // refused.
    if (read <= 0 || header.compare(0, sizeof streamMagic - 1, streamMagic) != 0 ||
        (header.size() > sizeof streamMagic - 1 && header[sizeof streamMagic - 1] != ' ')) {
        return renderFailure(std::ferror(file)
                                 ? std::string("cannot read the stream: ") + std::strerror(errno)
                                 : std::string("not a YUV4MPEG2 stream"));
    }
    for (size_t at = sizeof streamMagic - 1; at < header.size();) {
        const size_t start = header.find_first_not_of(' ', at);
        if (start == std::string::npos) {
            break;
        }
        // find gives npos for the last word, and min turns that into the header's length.
        const size_t end = std::min(header.find(' ', start), header.size());
        const RenderOutcome taken = takeParameter(header.substr(start, end - start), input);
        if (taken.status != renderDone) {
            return taken;
        }
        at = end;
    }
    // Zero can only mean that the word was absent, since parseNumber refuses 0 for all three.
    if (input->width == 0 || input->height == 0 || input->rateNum == 0) {
        return renderFailure("the stream's header lacks its size (W, H) or frame rate (F)");
    }
    if (static_cast<int64_t>(input->width) * input->height > maxFlashCheckPixels) {
        return renderFailure("the stream's frames of " + std::to_string(input->width) + "x" +
                             std::to_string(input->height) +
                             " are larger than the check reads (2^25 pixels)");
    }
    // Multiplied out to avoid a rounding division: 16000:1 passes, 16001:1 does not. rateDen is
    // below 2^31, so the product fits 64 bits.
    if (input->rateNum > maxFramesPerSecond * input->rateDen) {
        return renderFailure("the stream's frame rate of more than " +
                             std::to_string(maxFramesPerSecond) +
                             " a second is faster than the check reads");
    }
    return renderOk();
}

RenderOutcome readY4mFrame(Y4mInput* input, bool* got) {
    *got = false;
    std::string marker;
    const int read = readLine(input->file, &marker);
    const std::string which = "frame " + std::to_string(input->framesRead + 1);
    // Nothing read and no error is the regular end: success with *got still false.
    if (read == 0 && !std::ferror(input->file)) {
        return renderOk();
    }
    // Only the first five characters are compared, so parameters after FRAME are accepted and
    // ignored.
    if (read < 0 || marker.compare(0, sizeof frameMagic - 1, frameMagic) != 0) {
        return renderFailure(std::ferror(input->file)
                                 ? "cannot read the stream: " + std::string(std::strerror(errno))
                                 : which + " of the stream does not start with FRAME");
    }
    const size_t bytes = static_cast<size_t>(frameBytes(*input));
    // A 1920x1080 4:2:0 frame of 3110400 bytes comes in two pieces of 1048576 and one of 1013248.
    for (size_t have = 0; have < bytes;) {
        const size_t piece = std::min(bytes - have, readPieceBytes);
        // Grows during the first frame only; later frames have the same size and reuse the buffer.
        if (input->frame.size() < have + piece) {
            input->frame.resize(have + piece);
        }
        if (std::fread(input->frame.data() + have, 1, piece, input->file) != piece) {
            return renderFailure(which + " of the stream is cut short");
        }
        have += piece;
    }
    // Counted once the frame is whole, so a failure names the frame being read, starting from 1.
    ++input->framesRead;
    *got = true;
    return renderOk();
}

bool y4mFrameIsYuv444Full(const Y4mInput& input) {
    return !input.mono && input.chromaShiftX == 0 && input.chromaShiftY == 0 && input.fullRange;
}

RenderOutcome readY4mFrameRgb(Y4mInput* input, std::vector<uint8_t>* rgb, bool* got) {
    const RenderOutcome read = readY4mFrame(input, got);
    if (read.status != renderDone || !*got) {
        return read;
    }
    const size_t luma = static_cast<size_t>(input->width) * input->height;
    // What follows luma is two equal planes: (27 - 15) / 2 = 6 for 5x3 in 4:2:0, and 0 for mono.
    const size_t chroma = (input->frame.size() - luma) / 2;
    const uint8_t* planes = input->frame.data();
    rgb->resize(luma * 3);
    planesToRgb(planes, input->mono ? nullptr : planes + luma,
                input->mono ? nullptr : planes + luma + chroma, input->width, input->height,
                input->chromaShiftX, input->chromaShiftY, input->fullRange, rgb->data());
    return renderOk();
}

int64_t y4mFrameTimeUs(const Y4mInput& input, int64_t index) {
    // Needs 128 bits: with a rateDen near 2^31 the product passes 63 bits after some 4300 frames.
    // Computing from index keeps rounding from adding up: at 30000:1001 frame 1 is at 33366 and
    // frame 30 at 1001000. index must not be negative.
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(index) * static_cast<uint64_t>(input.rateDen) * secondUs;
    return static_cast<int64_t>(scaled / static_cast<uint64_t>(input.rateNum));
}

void yuv444FullToRgb(const uint8_t* planes, int width, int height, uint8_t* rgb) {
    const size_t plane = static_cast<size_t>(width) * height;
    // Shifts of 0 give each pixel its own chroma sample, and true skips the limited-range stretch.
    planesToRgb(planes, planes + plane, planes + 2 * plane, width, height, 0, 0, true, rgb);
}
