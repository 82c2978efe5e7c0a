// Music stream and show clock: the track is read whole into memory once and played as one
// stream from it; its position, sampled once per frame, is the show clock.
#include "media/music.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <new>

#include "media/data_dir.h"
#include "platform/sound/sound.h"

float showTimeMs = 0.0f;

// The whole music file; the stream plays from it until the process ends, so it is never freed.
unsigned char* musicData = nullptr;
int32_t musicLength = 0;
FSOUND_STREAM* musicStream = nullptr;
int32_t musicChannel = -1;

namespace {

const int outputType = FSOUND_OUTPUT_WINMM;
const int softwareChannels = 32;
const unsigned int initFlags = 0;
// Memory image, accurate MPEG length and seeking, the default sample-format bits.
const unsigned int streamMode = FSOUND_LOADMEMORY | FSOUND_MPEGACCURATE | FSOUND_DEFAULT_FORMAT;
const int streamOffset = 0;
const signed char startPaused = 1;

// Set once music start has run its course: a later run (after a fullscreen toggle) leaves the
// music that plays alone, with no second initialisation, read or stream.
bool musicStarted = false;

// Opens the music file for reading. A directory in its place opens on Linux but holds no
// bytes: it counts as a file that cannot be opened.
FILE* openMusicFile() {
    FILE* file = std::fopen(dataFilePath(musicFileName).c_str(), "rb");
    struct stat status;
    if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// Length of an open file in bytes, or -1 when it cannot be told or exceeds a signed 32-bit
// count.
long fileLength(FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    long length = std::ftell(file);
    if (length < 0 || length > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
        return -1;
    }
    return length;
}

// Reads the whole file into musicData; false leaves the show without music.
bool readMusicFile(FILE* file) {
    long length = fileLength(file);
    if (length < 0) {
        return false;
    }
    // Exactly as long as the file; an empty file still gives a (zero-length) buffer.
    unsigned char* data = new (std::nothrow) unsigned char[static_cast<size_t>(length)];
    if (data == nullptr) {
        return false;
    }
    if (length > 0 && std::fread(data, static_cast<size_t>(length), 1, file) != 1) {
        delete[] data;
        return false;
    }
    musicData = data;
    musicLength = static_cast<int32_t>(length);
    return true;
}

} // namespace

void startMusic() {
    if (musicStarted) {
        return;
    }
    musicStarted = true;
    FSOUND_SetOutput(outputType);
    FSOUND_Init(mixingRateHz, softwareChannels, initFlags);
    FILE* file = openMusicFile();
    if (file == nullptr) {
        std::fputs("Error!\n", stdout);
        std::fputs("File Not Found\n", stdout);
        std::fflush(stdout);
        FSOUND_Close();
        return;
    }
    bool read = readMusicFile(file);
    std::fclose(file);
    if (read) {
        musicStream = FSOUND_Stream_Open(reinterpret_cast<const char*>(musicData), streamMode,
                                         streamOffset, musicLength);
    }
    // Only the first run gets here (see musicStarted), while musicChannel is still -1.
    musicChannel = FSOUND_Stream_PlayEx(FSOUND_FREE, musicStream, nullptr, startPaused);
    FSOUND_SetPaused(musicChannel, 0);
}

int32_t musicPositionMs() {
    return FSOUND_Stream_GetTime(musicStream);
}

int seekMusicMs(int32_t ms) {
    return FSOUND_Stream_SetTime(musicStream, ms);
}
