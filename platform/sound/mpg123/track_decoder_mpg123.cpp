// The sound core's decoder on libmpg123: a memory image read in place (never copied) through a
// seekable reader, with gapless decoding so that frame 0 is the first sample of the music.
#include "platform/sound/core/track_decoder.h"

#include <sys/types.h>

#include <mpg123.h>

#include <cstdio>
#include <cstring>
#include <new>

// The decoder and the byte range it reads as if it were a file; the bytes stay the caller's.
struct TrackDecoder {
    mpg123_handle* handle;
    // Not copied, so the bytes must stay valid until closeTrackDecoder.
    const unsigned char* data;
    int64_t length;
    // Next byte to read, kept between 0 and length by readImage and seekImage.
    int64_t position;
    int rateHz;
    int64_t lengthFrames; // -1 while unknown
};

namespace {

// Read callback for libmpg123. The handle it gets is the whole TrackDecoder, which
// openTrackDecoder passes to mpg123_open_handle.
mpg123_ssize_t readImage(void* handle, void* buffer, size_t bytes) {
    TrackDecoder* image = static_cast<TrackDecoder*>(handle);
    int64_t left = image->length - image->position;
    int64_t count = static_cast<int64_t>(bytes) < left ? static_cast<int64_t>(bytes) : left;
    // At the end of the image count is 0, and returning 0 tells libmpg123 that the data is over.
    if (count <= 0) {
        return 0;
    }
    std::memcpy(buffer, image->data + image->position, static_cast<size_t>(count));
    image->position += count;
    return static_cast<mpg123_ssize_t>(count);
}

// Seek callback with lseek's contract: the new absolute position, or -1 for an unknown whence or a
// target outside the image.
off_t seekImage(void* handle, off_t offset, int whence) {
    TrackDecoder* image = static_cast<TrackDecoder*>(handle);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
        return -1;
    }
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? image->position : image->length;
    int64_t target = base + static_cast<int64_t>(offset);
    // Checked before position is stored, so a refused seek changes nothing. With length 1000,
    // SEEK_END with offset -128 gives 872, while offset 1 is refused.
    if (target < 0 || target > image->length) {
        return -1;
    }
    image->position = target;
    return static_cast<off_t>(target);
}

// Restricts the decoder's output to 16-bit stereo at rateHz, gapless and silent on stderr.
bool configureDecoder(mpg123_handle* handle, int rateHz) {
    long flags = MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_STEREO;
    // Clearing the formats first leaves the one added next as the sole choice; a mono track still
    // comes out as two channels through MPG123_FORCE_STEREO.
    return mpg123_param(handle, MPG123_ADD_FLAGS, flags, 0.0) == MPG123_OK &&
           mpg123_format_none(handle) == MPG123_OK &&
           mpg123_format(handle, rateHz, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
}

// Settles the output format and, for an exact length, scans the whole image.
bool prepareDecoding(TrackDecoder* decoder, bool exactLength) {
    if (exactLength) {
        // The scan needs the seekable reader. The seek back must land on 0, or the first read
        // would not start with the music's first frame.
        if (mpg123_scan(decoder->handle) != MPG123_OK ||
            mpg123_seek(decoder->handle, 0, SEEK_SET) != 0) {
            return false;
        }
        off_t frames = mpg123_length(decoder->handle);
        // A negative result from mpg123_length is an error code, stored as -1 for unknown.
        decoder->lengthFrames = frames >= 0 ? static_cast<int64_t>(frames) : -1;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // Callers size their buffers by bytesPerFrame and count time at rateHz, so a decoder that
    // settled on anything else is refused.
    return mpg123_getformat(decoder->handle, &rate, &channels, &encoding) == MPG123_OK &&
           rate == decoder->rateHz && channels == deviceChannels &&
           encoding == MPG123_ENC_SIGNED_16;
}

} // namespace

TrackDecoder* openTrackDecoder(const unsigned char* data, int64_t length, int rateHz,
                               bool exactLength) {
    if (data == nullptr || length <= 0) {
        return nullptr;
    }
    // The parentheses zero the fields, so position starts at the first byte and handle is null
    // until mpg123_new succeeds.
    TrackDecoder* decoder = new (std::nothrow) TrackDecoder();
    if (decoder == nullptr) {
        return nullptr;
    }
    decoder->data = data;
    decoder->length = length;
    decoder->rateHz = rateHz;
    decoder->lengthFrames = -1;
    int error = MPG123_OK;
    decoder->handle = mpg123_new(nullptr, &error);
    // Evaluated left to right, stopping at the first failure: formats and callbacks are set before
    // the image is opened, and prepareDecoding needs it open.
    if (decoder->handle == nullptr || !configureDecoder(decoder->handle, rateHz) ||
        mpg123_replace_reader_handle(decoder->handle, readImage, seekImage, nullptr) != MPG123_OK ||
        mpg123_open_handle(decoder->handle, decoder) != MPG123_OK ||
        !prepareDecoding(decoder, exactLength)) {
        closeTrackDecoder(decoder);
        return nullptr;
    }
    return decoder;
}

// Accepts null, and also a decoder whose handle could not be created, as the failure path of
// openTrackDecoder needs.
void closeTrackDecoder(TrackDecoder* decoder) {
    if (decoder == nullptr) {
        return;
    }
    if (decoder->handle != nullptr) {
        mpg123_close(decoder->handle);
        mpg123_delete(decoder->handle);
    }
    delete decoder;
}

// Stays -1 unless the decoder was opened with exactLength.
int64_t trackDecoderLength(const TrackDecoder* decoder) {
    return decoder->lengthFrames;
}

int readTrackDecoder(TrackDecoder* decoder, int16_t* out, int frames) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
    size_t wanted = static_cast<size_t>(frames) * bytesPerFrame;
    size_t got = 0;
    // One mpg123_read may deliver less than asked, so the rest is requested behind what has
    // arrived: for 1024 frames, 4096 bytes are wanted, and after 1000 the next call asks for 3096.
    while (got < wanted) {
        size_t done = 0;
        int result = mpg123_read(decoder->handle, bytes + got, wanted - got, &done);
        got += done;
        // A format notice does not end the track; an error, the end of the track or an empty
        // MPG123_OK does.
        bool more = result == MPG123_NEW_FORMAT || (result == MPG123_OK && done > 0);
        if (!more) {
            break;
        }
    }
    // Rounds down to whole frames; 0 means nothing could be decoded.
    return static_cast<int>(got / bytesPerFrame);
}

// True when the decoder reports exactly the requested frame; a negative result is an error from
// libmpg123.
bool seekTrackDecoder(TrackDecoder* decoder, int64_t frame) {
    off_t reached = mpg123_seek(decoder->handle, static_cast<off_t>(frame), SEEK_SET);
    return reached >= 0 && static_cast<int64_t>(reached) == frame;
}
