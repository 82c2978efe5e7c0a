// A recording stand-in for the sound library: every call is logged with its arguments; opening
// gives one fixed stream, playing gives channel 0, and the position moves only by seeking.
#include "platform/sound/scripted/sound_scripted.h"

#include "platform/sound/sound.h"

// Each library function appends its line to one shared log and then returns a fixed answer, while
// the two accessors let a test read back the log and the last data pointer. Every open hands out
// the same stream object and leaves its position alone, so a seek still shows after a reopen.
// Nothing here locks or empties the log, so calls must not overlap across threads.
struct FSOUND_STREAM {
    int positionMs;
};

namespace {

std::vector<std::string> calls;
const char* openedData = nullptr;
FSOUND_STREAM scriptedStream = {0};
const int scriptedChannel = 0;

// Takes an untyped pointer to serve both handle types, so a non-null DSP unit is also written
// "stream".
std::string handleText(const void* handle) {
    return handle == nullptr ? "null" : "stream";
}

void record(const std::string& call) {
    calls.push_back(call);
}

} // namespace

// The reference is to the live log: later calls extend it, and may move its strings.
const std::vector<std::string>& scriptedSoundCalls() {
    return calls;
}

const char* scriptedOpenedData() {
    return openedData;
}

signed char FSOUND_SetOutput(int outputType) {
    record("FSOUND_SetOutput(" + std::to_string(outputType) + ")");
    return 1;
}

signed char FSOUND_Init(int mixRate, int maxSoftwareChannels, unsigned int flags) {
    record("FSOUND_Init(" + std::to_string(mixRate) + ", " + std::to_string(maxSoftwareChannels) +
           ", " + std::to_string(flags) + ")");
    return 1;
}

void FSOUND_Close() {
    record("FSOUND_Close()");
}

FSOUND_STREAM* FSOUND_Stream_Open(const char* nameOrData, unsigned int mode, int offset,
                                  int length) {
    // Only the pointer is kept; the data is never read.
    openedData = nameOrData;
    record("FSOUND_Stream_Open(" + std::string(nameOrData == nullptr ? "null" : "data") + ", " +
           std::to_string(mode) + ", " + std::to_string(offset) + ", " + std::to_string(length) +
           ")");
    return &scriptedStream;
}

int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* stream, FSOUND_DSPUNIT* dsp,
                         signed char startPaused) {
    // The signed char is promoted to int, so free channel, stream, no DSP and paused give
    // "FSOUND_Stream_PlayEx(-1, stream, null, 1)".
    record("FSOUND_Stream_PlayEx(" + std::to_string(channel) + ", " + handleText(stream) + ", " +
           handleText(dsp) + ", " + std::to_string(startPaused) + ")");
    return stream == nullptr ? -1 : scriptedChannel;
}

signed char FSOUND_SetPaused(int channel, signed char paused) {
    record("FSOUND_SetPaused(" + std::to_string(channel) + ", " + std::to_string(paused) + ")");
    return 1;
}

int FSOUND_Stream_GetTime(FSOUND_STREAM* stream) {
    record("FSOUND_Stream_GetTime(" + handleText(stream) + ")");
    return stream == nullptr ? 0 : stream->positionMs;
}

signed char FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms) {
    record("FSOUND_Stream_SetTime(" + handleText(stream) + ", " + std::to_string(ms) + ")");
    // A null stream moves nothing, yet the call is logged and still returns 1.
    if (stream != nullptr) {
        stream->positionMs = ms;
    }
    return 1;
}
