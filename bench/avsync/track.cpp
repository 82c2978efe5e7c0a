// The track for the measurement through libmpg123, with the show's decoder settings.
#include "bench/avsync/track.h"

#include <mpg123.h>

namespace {

const int channels = 2;
const size_t blockSamples = 8192;
const float int16Scale = 1.0f / 32768.0f;

} // namespace

bool decodeTrack(const std::string& path, std::vector<int16_t>& stereo) {
    mpg123_init();
    int error = 0;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (decoder == nullptr) {
        return false;
    }
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_STEREO,
                 0.0);
    mpg123_format_none(decoder);
    mpg123_format(decoder, trackRateHz, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(decoder, path.c_str()) != MPG123_OK) {
        mpg123_delete(decoder);
        return false;
    }
    std::vector<int16_t> block(blockSamples);
    for (;;) {
        size_t done = 0;
        int result = mpg123_read(decoder, block.data(), block.size() * sizeof(int16_t), &done);
        stereo.insert(stereo.end(), block.begin(), block.begin() + done / sizeof(int16_t));
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            break;
        }
    }
    mpg123_close(decoder);
    mpg123_delete(decoder);
    stereo.resize(stereo.size() / channels * channels);
    return !stereo.empty();
}

std::vector<float> monoOf(const int16_t* stereo, size_t frames) {
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i) {
        mono[i] = (static_cast<float>(stereo[2 * i]) + stereo[2 * i + 1]) * int16Scale * 0.5f;
    }
    return mono;
}
