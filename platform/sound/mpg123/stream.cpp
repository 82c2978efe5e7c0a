// MP3 streams: a libmpg123 decoder over a memory image (read in place, never copied) or a
// file, with gapless decoding so that frame 0 is the first sample of the music.
#include "platform/sound/mpg123/stream.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

const int outputChannels = 2;
// Four bytes: two 16-bit samples. decodeFrames uses it to turn frames into bytes and back.
const int bytesPerFrame = outputChannels * 2;

// Read callback for libmpg123; handle is the MemoryImage given to mpg123_open_handle. A return of
// 0 means end of data, not an error.
mpg123_ssize_t readImage(void* handle, void* buffer, size_t bytes) {
    MemoryImage* image = static_cast<MemoryImage*>(handle);
    int64_t left = image->length - image->position;
    // Clamped to what is left: at position 900 of 1000, a request for 4096 bytes copies 100, and
    // the next call returns 0.
    int64_t count = static_cast<int64_t>(bytes) < left ? static_cast<int64_t>(bytes) : left;
    if (count <= 0) {
        return 0;
    }
    std::memcpy(buffer, image->data + image->position, static_cast<size_t>(count));
    image->position += count;
    return static_cast<mpg123_ssize_t>(count);
}

// Follows lseek: returns the new absolute position, or -1 with the position left as it was.
off_t seekImage(void* handle, off_t offset, int whence) {
    MemoryImage* image = static_cast<MemoryImage*>(handle);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
        return -1;
    }
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? image->position : image->length;
    int64_t target = base + static_cast<int64_t>(offset);
    // A target equal to length is allowed, so SEEK_END with offset 0 yields the image's size; a
    // read from there returns 0.
    if (target < 0 || target > image->length) {
        return -1;
    }
    image->position = target;
    return static_cast<off_t>(target);
}

// Restricts the decoder's output to 16-bit stereo at rateHz, gapless and silent on stderr.
bool configureDecoder(mpg123_handle* decoder, int rateHz) {
    long flags = MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_STEREO;
    // mpg123_format_none has to come first: it clears the accepted formats, and mpg123_format then
    // adds back this single one.
    return mpg123_param(decoder, MPG123_ADD_FLAGS, flags, 0.0) == MPG123_OK &&
           mpg123_format_none(decoder) == MPG123_OK &&
           mpg123_format(decoder, rateHz, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
}

bool openSource(FSOUND_STREAM* stream, const char* nameOrData, unsigned int mode, int offset,
                int length) {
    // For a file name, length is ignored and libmpg123's own file reading is used.
    if ((mode & FSOUND_LOADMEMORY) == 0) {
        return offset == 0 && mpg123_open(stream->decoder, nameOrData) == MPG123_OK;
    }
    if (nameOrData == nullptr || offset < 0 || length <= 0) {
        return false;
    }
    // The offset goes into the pointer, so position 0 is the first byte at offset and length
    // counts from there.
    stream->image.data = reinterpret_cast<const unsigned char*>(nameOrData) + offset;
    stream->image.length = length;
    stream->image.position = 0;
    // The callbacks must be in place before mpg123_open_handle. The decoder keeps a pointer to the
    // image inside the stream, so the stream must not move while it is open.
    return mpg123_replace_reader_handle(stream->decoder, readImage, seekImage, nullptr) ==
               MPG123_OK &&
           mpg123_open_handle(stream->decoder, &stream->image) == MPG123_OK;
}

// Settles the output format and, for accurate streams, scans for the exact length.
bool prepareDecoding(FSOUND_STREAM* stream, unsigned int mode) {
    if ((mode & FSOUND_MPEGACCURATE) != 0) {
        // mpg123_seek returns the position reached, so 0 is success here: decoding starts at the
        // first frame after the scan.
        if (mpg123_scan(stream->decoder) != MPG123_OK ||
            mpg123_seek(stream->decoder, 0, SEEK_SET) != 0) {
            return false;
        }
        off_t frames = mpg123_length(stream->decoder);
        stream->lengthFrames = frames >= 0 ? static_cast<int64_t>(frames) : -1;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // Checks what the decoder really settled on: if it reports 48000 Hz where rateHz is 44100, the
    // open fails.
    return mpg123_getformat(stream->decoder, &rate, &channels, &encoding) == MPG123_OK &&
           rate == stream->rateHz && channels == outputChannels && encoding == MPG123_ENC_SIGNED_16;
}

} // namespace

FSOUND_STREAM* openMp3Stream(const char* nameOrData, unsigned int mode, int offset, int length,
                             int rateHz) {
    FSOUND_STREAM* stream = new (std::nothrow) FSOUND_STREAM();
    if (stream == nullptr) {
        return nullptr;
    }
    stream->rateHz = rateHz;
    stream->lengthFrames = -1;
    stream->channel = -1;
    int error = MPG123_OK;
    stream->decoder = mpg123_new(nullptr, &error);
    // The order matters: the format is restricted before the source is opened, and the source is
    // opened before its format is read. A failure at any step leaves through closeMp3Stream, which
    // accepts a null decoder.
    if (stream->decoder == nullptr || !configureDecoder(stream->decoder, rateHz) ||
        !openSource(stream, nameOrData, mode, offset, length) || !prepareDecoding(stream, mode)) {
        closeMp3Stream(stream);
        return nullptr;
    }
    return stream;
}

// The stream must not be null. The decoder goes first, as it may still point to the stream's
// image; the image bytes are not freed.
void closeMp3Stream(FSOUND_STREAM* stream) {
    if (stream->decoder != nullptr) {
        mpg123_close(stream->decoder);
        mpg123_delete(stream->decoder);
    }
    delete stream;
}

int decodeFrames(FSOUND_STREAM* stream, int16_t* out, int frames) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
    size_t wanted = static_cast<size_t>(frames) * bytesPerFrame;
    size_t got = 0;
    while (got < wanted) {
        size_t done = 0;
        int result = mpg123_read(stream->decoder, bytes + got, wanted - got, &done);
        got += done;
        // MPG123_NEW_FORMAT may arrive with no bytes and is not an end, so reading goes on.
        // MPG123_OK with no bytes stops the loop, which could otherwise spin. Bytes delivered
        // along with an ending result are already counted in got.
        bool more = result == MPG123_NEW_FORMAT || (result == MPG123_OK && done > 0);
        if (!more) {
            break;
        }
    }
    return static_cast<int>(got / bytesPerFrame);
}

// Landing on any other frame counts as failure, though the decoder may have moved by then.
bool seekDecoder(FSOUND_STREAM* stream, int64_t frame) {
    off_t reached = mpg123_seek(stream->decoder, static_cast<off_t>(frame), SEEK_SET);
    return reached >= 0 && static_cast<int64_t>(reached) == frame;
}
