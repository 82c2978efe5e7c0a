// The sound core's output on a PulseAudio server, through libpulse's threaded main loop. The
// server pulls what it wants in its write requests; the heard position is the server's own
// timing report: the stream's read index less the sink's latency, at the time the server took
// them. A seek flushes the stream: the server drops what it holds of it and rewinds the sink
// over what it took ahead of the ear. libpulse's interpolated stream time is not used: it runs on
// while the sink has not started on the stream (a null sink can take two seconds), and being
// monotonic it then stalls for as long.
#include "platform/sound/pulse/sound_device_pulse.h"

#include <pulse/pulseaudio.h>

#include <sys/time.h>

#include <atomic>

namespace {

// What the stream keeps queued ahead of the ear: short, since a seek waits for it, and enough
// for a loaded host's scheduling.
const pa_usec_t targetLatencyUs = 40000;
const int64_t usPerSecond = 1000000;
const int64_t nsPerUs = 1000;
// The wall clock, in which the server stamps its reports, is read between two steady-clock
// readings at most this far apart.
const int64_t maxReadingNs = 200000;
// A fresh report is asked for when the last one is older than this: libpulse's own updates
// grow to 1.5 s apart.
const int64_t reportEveryNs = 100000000;
struct PulseOutput {
    pa_threaded_mainloop* loop;
    pa_context* context;
    pa_stream* stream;
    int rateHz;
    int64_t askedNs;   // when a report was last asked for
    bool flushed;      // the next write goes where the server reads
    size_t queueBytes; // what the stream keeps queued (its target length)
    // The frames pulled beyond the server's indices: what its flushes dropped, taken from the
    // first report after each flush (later a late write skipped in an underrun moves the
    // server's write index on, and still counts as heard).
    int64_t droppedFrames;
    bool dropPending; // a flush whose dropped frames are not known yet
};

PulseOutput output = {nullptr, nullptr, nullptr, 0, 0, false, 0, 0, false};
// The server or the stream failed or ended: set on the main loop's thread.
std::atomic<bool> serverGone(false);

void noteContextState(pa_context* context, void*) {
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        serverGone = true;
    }
    pa_threaded_mainloop_signal(output.loop, 0);
}

void noteStreamState(pa_stream* stream, void*) {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        serverGone = true;
    }
    pa_threaded_mainloop_signal(output.loop, 0);
}

// An operation whose end is not waited for.
void forget(pa_operation* operation) {
    if (operation != nullptr) {
        pa_operation_unref(operation);
    }
}

// The server asks for bytes: pulled from the core straight into the server's own buffer. The
// first write after a flush goes where the server reads when it takes it: the sink reads on
// meanwhile, and a write behind its read index would lose the seek's first frames as late. The
// write index is known again from the report asked for after that write.
void writeRequested(pa_stream* stream, size_t bytes, void*) {
    while (bytes >= static_cast<size_t>(bytesPerFrame)) {
        void* data = nullptr;
        size_t granted = bytes;
        if (pa_stream_begin_write(stream, &data, &granted) < 0 || data == nullptr) {
            return;
        }
        const int frames = static_cast<int>(granted / bytesPerFrame);
        if (frames == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        soundCorePull(static_cast<int16_t*>(data), frames);
        const pa_seek_mode_t seek = output.flushed ? PA_SEEK_RELATIVE_ON_READ : PA_SEEK_RELATIVE;
        if (pa_stream_write(stream, data, static_cast<size_t>(frames) * bytesPerFrame, nullptr, 0,
                            seek) < 0) {
            return;
        }
        bytes -= static_cast<size_t>(frames) * bytesPerFrame;
        if (output.flushed) {
            output.flushed = false;
            forget(pa_stream_update_timing_info(stream, nullptr, nullptr));
            output.askedNs = steadyNowNs();
        }
    }
}

void closePulse() {
    if (output.loop == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(output.loop);
    if (output.stream != nullptr) {
        pa_stream_set_write_callback(output.stream, nullptr, nullptr);
        pa_stream_set_state_callback(output.stream, nullptr, nullptr);
        pa_stream_disconnect(output.stream);
        pa_stream_unref(output.stream);
        output.stream = nullptr;
    }
    if (output.context != nullptr) {
        pa_context_set_state_callback(output.context, nullptr, nullptr);
        pa_context_disconnect(output.context);
        pa_context_unref(output.context);
        output.context = nullptr;
    }
    pa_threaded_mainloop_unlock(output.loop);
    pa_threaded_mainloop_stop(output.loop);
    pa_threaded_mainloop_free(output.loop);
    output.loop = nullptr;
}

// Asks for a playback stream of the library's frames at rateHz. Main loop locked.
bool connectStream(int rateHz) {
    pa_sample_spec sampleFormat = {};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = static_cast<uint32_t>(rateHz);
    sampleFormat.channels = deviceChannels;
    output.stream = pa_stream_new(output.context, "lanternfall", &sampleFormat, nullptr);
    if (output.stream == nullptr) {
        return false;
    }
    pa_stream_set_state_callback(output.stream, noteStreamState, nullptr);
    pa_stream_set_write_callback(output.stream, writeRequested, nullptr);
    pa_buffer_attr attr = {};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(targetLatencyUs, &sampleFormat));
    output.queueBytes = attr.tlength;
    // No start-up fill: the stream plays from the first write, and runs on through an
    // underrun instead of stopping for a fill (the music then skips what came late, and the
    // stream's time, which counts what is heard, stays true). With a fill, libpulse's
    // interpolation runs on while the stream waits, and the time it gave stalls afterwards.
    attr.prebuf = 0;
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    const pa_stream_flags_t flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    return pa_stream_connect_playback(output.stream, nullptr, &attr, flags, nullptr, nullptr) >= 0;
}

// Starts the connection to the server; the stream is asked for once the server accepted it.
bool openPulse(int rateHz) {
    serverGone = false;
    output.rateHz = rateHz;
    output.flushed = false;
    output.droppedFrames = 0;
    output.dropPending = false;
    output.loop = pa_threaded_mainloop_new();
    if (output.loop == nullptr) {
        return false;
    }
    output.context = pa_context_new(pa_threaded_mainloop_get_api(output.loop), "lanternfall");
    if (output.context == nullptr) {
        closePulse();
        return false;
    }
    pa_context_set_state_callback(output.context, noteContextState, nullptr);
    if (pa_threaded_mainloop_start(output.loop) < 0) {
        closePulse();
        return false;
    }
    pa_threaded_mainloop_lock(output.loop);
    const bool connecting =
        pa_context_connect(output.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    pa_threaded_mainloop_unlock(output.loop);
    if (!connecting) {
        closePulse();
    }
    return connecting;
}

// Ready once the server accepted the connection and then the stream.
SoundOpening pulseOpening() {
    pa_threaded_mainloop_lock(output.loop);
    SoundOpening state = soundOpenWaiting;
    if (serverGone) {
        state = soundOpenFailed;
    } else if (output.stream == nullptr) {
        if (pa_context_get_state(output.context) == PA_CONTEXT_READY &&
            !connectStream(output.rateHz)) {
            state = soundOpenFailed;
        }
    } else if (pa_stream_get_state(output.stream) == PA_STREAM_READY) {
        state = soundOpenReady;
    }
    pa_threaded_mainloop_unlock(output.loop);
    return state;
}

// The steady-clock time of a wall-clock stamp: both clocks read together, the reading false
// when the scheduler came between.
bool steadyOfWall(const timeval& stamp, int64_t* steadyNs) {
    timeval wall = {};
    const StampedCall reading = stampCall([&wall] { gettimeofday(&wall, nullptr); });
    if (reading.spreadNs > maxReadingNs) {
        return false;
    }
    const int64_t wallNs =
        (static_cast<int64_t>(wall.tv_sec) * usPerSecond + wall.tv_usec) * nsPerUs;
    const int64_t stampNs =
        (static_cast<int64_t>(stamp.tv_sec) * usPerSecond + stamp.tv_usec) * nsPerUs;
    *steadyNs = reading.atNs - (wallNs - stampNs);
    return true;
}

// Reports the server's latest timing report, asking for a fresh one where it is old.
void pollPulse() {
    if (serverGone) {
        soundCoreGone();
        return;
    }
    pa_threaded_mainloop_lock(output.loop);
    const int64_t nowNs = steadyNowNs();
    if (nowNs - output.askedNs > reportEveryNs) {
        forget(pa_stream_update_timing_info(output.stream, nullptr, nullptr));
        output.askedNs = nowNs;
    }
    const pa_timing_info* info = pa_stream_get_timing_info(output.stream);
    // Only a report of a playing stream tells what is heard: before the sink starts on the
    // stream, and in an underrun, nothing is. After a flush the write index is known again
    // only from a report after it.
    const bool told = info != nullptr && info->playing != 0 && info->read_index_corrupt == 0 &&
                      (!output.dropPending || info->write_index_corrupt == 0);
    int64_t readFrames = 0, sinkUs = 0;
    timeval stamp = {};
    if (told) {
        // A flush set the server's write index back over what it dropped.
        if (output.dropPending) {
            output.droppedFrames = soundCorePulledFrames() - info->write_index / bytesPerFrame;
            output.dropPending = false;
        }
        readFrames = info->read_index / bytesPerFrame + output.droppedFrames;
        sinkUs = static_cast<int64_t>(info->sink_usec);
        stamp = info->timestamp;
    }
    pa_threaded_mainloop_unlock(output.loop);
    int64_t atNs = 0;
    if (serverGone) {
        soundCoreGone();
    } else if (told && steadyOfWall(stamp, &atNs)) {
        soundCoreReport(readFrames - sinkUs * output.rateHz / usPerSecond, atNs);
    }
}

// Flushes the stream and writes the seek's music at once behind the flush, a queue's worth,
// without waiting for the server to ask; returns without waiting for the server. Until a report
// from after that write comes, no pair is made.
void dropPulse() {
    pa_threaded_mainloop_lock(output.loop);
    if (!serverGone) {
        forget(pa_stream_flush(output.stream, nullptr, nullptr));
        output.flushed = true;
        output.dropPending = true;
    }
    soundCoreDropped();
    if (output.flushed) {
        writeRequested(output.stream, output.queueBytes, nullptr);
    }
    pa_threaded_mainloop_unlock(output.loop);
}

} // namespace

const SoundDevice pulseSoundDevice = {"pulse",    openPulse, pulseOpening,
                                      closePulse, pollPulse, dropPulse};
