// The sound core's output on PipeWire: a playback pw_stream whose process callback pulls each
// buffer from the core on the graph's thread. The heard position comes from the stream's time
// snapshot of each cycle: the frames pulled so far less those still queued in the stream, held
// in its converter and on their way through the graph to the device (pw_stream_get_time_n). A
// seek flushes the stream's queue and converter: the frames flushed are no longer queued, and
// count as heard.
#include "platform/sound/pipewire/sound_device_pipewire.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace {

// The graph quantum asked for: 1024 frames at the stream's rate (23 ms at 44.1 kHz).
const int quantumFrames = 1024;

struct PipewireOutput {
    pw_thread_loop* loop;
    pw_context* context;
    pw_core* core;
    pw_stream* stream;
    spa_hook coreListener;
    spa_hook streamListener;
    int rateHz;
    bool streaming; // loop locked
};

PipewireOutput output = {};
bool pipewireStarted = false;
// The daemon went away, or the stream failed or was unlinked after it ran.
std::atomic<bool> serverGone(false);

void noteCoreError(void*, uint32_t id, int, int res, const char*) {
    if (id == PW_ID_CORE && res == -EPIPE) {
        serverGone = true;
    }
    pw_thread_loop_signal(output.loop, false);
}

void noteStreamState(void*, pw_stream_state, pw_stream_state state, const char*) {
    if (state == PW_STREAM_STATE_STREAMING) {
        output.streaming = true;
    } else if (state == PW_STREAM_STATE_ERROR ||
               (output.streaming && state == PW_STREAM_STATE_UNCONNECTED)) {
        serverGone = true;
    }
    pw_thread_loop_signal(output.loop, false);
}

// Reports the frames heard at the snapshot's time: the next frame pulled is heard after what is
// queued, what the converter holds and the graph's delay.
void reportCycle(int64_t pulledBefore) {
    pw_time time = {};
    if (pw_stream_get_time_n(output.stream, &time, sizeof time) != 0 || time.rate.denom == 0 ||
        time.now == 0) {
        return;
    }
    const int64_t delayFrames = time.delay * static_cast<int64_t>(time.rate.num) * output.rateHz /
                                static_cast<int64_t>(time.rate.denom);
    const int64_t heard = pulledBefore - static_cast<int64_t>(time.queued) -
                          static_cast<int64_t>(time.buffered) - delayFrames;
    soundCoreReport(heard, time.now);
}

void fillBuffer(void*) {
    reportCycle(soundCorePulledFrames());
    pw_buffer* buffer = pw_stream_dequeue_buffer(output.stream);
    if (buffer == nullptr) {
        return;
    }
    spa_data& data = buffer->buffer->datas[0];
    int frames = 0;
    if (data.data != nullptr) {
        frames = static_cast<int>(data.maxsize / bytesPerFrame);
        if (buffer->requested > 0 && buffer->requested < static_cast<uint64_t>(frames)) {
            frames = static_cast<int>(buffer->requested);
        }
        soundCorePull(static_cast<int16_t*>(data.data), frames);
    }
    data.chunk->offset = 0;
    data.chunk->stride = bytesPerFrame;
    data.chunk->size = static_cast<uint32_t>(frames * bytesPerFrame);
    buffer->size = static_cast<uint64_t>(frames);
    pw_stream_queue_buffer(output.stream, buffer);
}

pw_core_events coreEvents() {
    pw_core_events events = {};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = noteCoreError;
    return events;
}

pw_stream_events streamEvents() {
    pw_stream_events events = {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = noteStreamState;
    events.process = fillBuffer;
    return events;
}

const pw_core_events coreHandlers = coreEvents();
const pw_stream_events streamHandlers = streamEvents();

void closePipewire() {
    if (output.loop == nullptr) {
        return;
    }
    pw_thread_loop_lock(output.loop);
    if (output.stream != nullptr) {
        spa_hook_remove(&output.streamListener);
        pw_stream_destroy(output.stream);
        output.stream = nullptr;
    }
    if (output.core != nullptr) {
        spa_hook_remove(&output.coreListener);
        pw_core_disconnect(output.core);
        output.core = nullptr;
    }
    pw_thread_loop_unlock(output.loop);
    pw_thread_loop_stop(output.loop);
    if (output.context != nullptr) {
        pw_context_destroy(output.context);
        output.context = nullptr;
    }
    pw_thread_loop_destroy(output.loop);
    output.loop = nullptr;
}

// Asks for a stream of 16-bit stereo at rateHz, linked by the session manager. Loop locked.
bool connectStream(int rateHz) {
    const std::string latency = std::to_string(quantumFrames) + "/" + std::to_string(rateHz);
    pw_properties* properties = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Music",
        PW_KEY_NODE_LATENCY, latency.c_str(), PW_KEY_APP_NAME, "lanternfall", nullptr);
    output.stream = pw_stream_new(output.core, "lanternfall", properties);
    if (output.stream == nullptr) {
        return false;
    }
    pw_stream_add_listener(output.stream, &output.streamListener, &streamHandlers, nullptr);
    uint8_t podBytes[1024];
    spa_pod_builder builder = {};
    spa_pod_builder_init(&builder, podBytes, sizeof podBytes);
    spa_audio_info_raw info = {};
    info.format = SPA_AUDIO_FORMAT_S16_LE;
    info.rate = static_cast<uint32_t>(rateHz);
    info.channels = deviceChannels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    const pw_stream_flags flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    return pw_stream_connect(output.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) == 0;
}

bool openPipewire(int rateHz) {
    if (!pipewireStarted) {
        pw_init(nullptr, nullptr);
        pipewireStarted = true;
    }
    serverGone = false;
    output.rateHz = rateHz;
    output.streaming = false;
    output.loop = pw_thread_loop_new("lanternfall-sound", nullptr);
    if (output.loop == nullptr) {
        return false;
    }
    output.context = pw_context_new(pw_thread_loop_get_loop(output.loop), nullptr, 0);
    if (output.context == nullptr || pw_thread_loop_start(output.loop) != 0) {
        closePipewire();
        return false;
    }
    pw_thread_loop_lock(output.loop);
    // No daemon here: the connection fails at once.
    output.core = pw_context_connect(output.context, nullptr, 0);
    bool opened = false;
    if (output.core != nullptr) {
        pw_core_add_listener(output.core, &output.coreListener, &coreHandlers, nullptr);
        opened = connectStream(rateHz);
    }
    pw_thread_loop_unlock(output.loop);
    if (!opened) {
        closePipewire();
    }
    return opened;
}

// Ready once the session manager linked the stream and the graph runs it.
SoundOpening pipewireOpening() {
    pw_thread_loop_lock(output.loop);
    const SoundOpening state = output.streaming ? soundOpenReady
                               : serverGone     ? soundOpenFailed
                                                : soundOpenWaiting;
    pw_thread_loop_unlock(output.loop);
    return state;
}

// The cycles report on the graph's thread; only the daemon's going away is told here.
void pollPipewire() {
    if (serverGone) {
        soundCoreGone();
    }
}

// Drops the buffers queued in the stream and what its converter holds; the graph's cycle under
// way plays on. No pair from before: the next comes from a cycle after the flush.
void dropPipewire() {
    pw_thread_loop_lock(output.loop);
    if (!serverGone) {
        pw_stream_flush(output.stream, false);
    }
    soundCoreDropped();
    pw_thread_loop_unlock(output.loop);
}

} // namespace

const SoundDevice pipewireSoundDevice = {"pipewire",    openPipewire, pipewireOpening,
                                         closePipewire, pollPipewire, dropPipewire};
