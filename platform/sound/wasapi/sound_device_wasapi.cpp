// The sound core's output on WASAPI in shared mode: a render thread of its own (COM's
// multithreaded apartment, where every audio object lives and is called) that keeps the
// endpoint's buffer full from the core at each buffer event, and reports from
// IAudioClock::GetPosition with its performance-counter stamp, made at every wake. A seek
// stops the stream, resets it (the buffer's frames dropped, the clock's position back to 0)
// and starts it again full of the seek's music.
#include "platform/sound/wasapi/sound_device_wasapi.h"

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <initializer_list>

#include "platform/sound/core/wave_format_windows.h"

namespace {

// The shared buffer asked for, in 100 ns units: 80 ms, what a start, a seek or a pause waits
// at most before the endpoint takes it (the server's own latency comes on top), and what keeps
// the endpoint fed while a loaded host keeps the render thread waiting (40 ms ran dry under
// Wine on a loaded host again and again).
const REFERENCE_TIME bufferDuration100ns = 800000;
// The render thread wakes at least this often when no buffer event comes, so that it notices
// an endpoint gone and a close.
const DWORD wakeTimeoutMs = 20;
const int64_t nsPerStampUnit = 100;
// Silence written first after a reset, in frames (20 ms at 44.1 kHz): under Wine the first
// milliseconds written after a reset are lost, which then are silence, not the seek's music.
const UINT32 resetLeadFrames = 882;

// Conversion flags asked for first: the endpoint's own rate and format may differ from the
// core's 16-bit stereo, and the audio engine then converts. Then the plain event mode.
const DWORD streamFlagChoices[] = {
    AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
        AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
    AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
};

// The audio objects, owned by the render thread.
struct Client {
    IMMDeviceEnumerator* enumerator;
    IMMDevice* endpoint;
    IAudioClient* client;
    IAudioRenderClient* render;
    IAudioClock* clock;
    UINT32 bufferFrames;
    UINT64 clockHz;    // units of the clock's position per second
    int64_t heardBase; // frames pulled before the latest reset, where its position starts
};

struct WasapiOutput {
    HANDLE thread;
    HANDLE readyEvent;  // the render thread set up its client, or failed to
    HANDLE bufferEvent; // the endpoint wants frames
    volatile LONG stopping;
    volatile LONG dropAsked;
    int rateHz;
    bool started; // written by the render thread before readyEvent
};

WasapiOutput output = {};

template <typename T> void release(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

void releaseClient(Client& c) {
    release(c.clock);
    release(c.render);
    release(c.client);
    release(c.endpoint);
    release(c.enumerator);
}

// An IAudioClient of the default render endpoint in shared mode, initialised for 16-bit
// stereo at rateHz with the first stream flags it accepts.
bool initialiseClient(Client& c, int rateHz) {
    WAVEFORMATEX format = pcm16WaveFormat(deviceChannels, rateHz);
    for (DWORD flags : streamFlagChoices) {
        release(c.client);
        if (FAILED(c.endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                        reinterpret_cast<void**>(&c.client)))) {
            return false;
        }
        if (SUCCEEDED(c.client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, bufferDuration100ns, 0,
                                           &format, nullptr))) {
            return true;
        }
    }
    release(c.client);
    return false;
}

// Tops the endpoint's buffer up from the core; false once the endpoint is gone.
bool fillBuffer(Client& c) {
    UINT32 padding = 0;
    if (FAILED(c.client->GetCurrentPadding(&padding))) {
        return false;
    }
    const UINT32 frames = c.bufferFrames - padding;
    if (frames == 0) {
        return true;
    }
    BYTE* data = nullptr;
    if (FAILED(c.render->GetBuffer(frames, &data))) {
        return false;
    }
    soundCorePull(reinterpret_cast<int16_t*>(data), static_cast<int>(frames));
    return SUCCEEDED(c.render->ReleaseBuffer(frames, 0));
}

// Reports the clock's position at its stamp; false once the endpoint is gone. Under Wine the
// position moves once a period of its driver, at the buffer event that wakes this thread (the
// core keeps the stamp at which a position was first reported: steppedCount). A position of 0
// tells nothing: nothing has been heard yet.
bool reportPosition(Client& c) {
    UINT64 position = 0;
    UINT64 stamp = 0;
    if (FAILED(c.clock->GetPosition(&position, &stamp))) {
        return false;
    }
    if (position != 0) {
        soundCoreReport(
            c.heardBase +
                static_cast<int64_t>(position * static_cast<UINT64>(output.rateHz) / c.clockHz),
            steadyNsOfCounterStamp(stamp));
    }
    return true;
}

bool startClient(Client& c) {
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&c.enumerator))) ||
        FAILED(c.enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &c.endpoint)) ||
        !initialiseClient(c, output.rateHz) ||
        FAILED(c.client->SetEventHandle(output.bufferEvent)) ||
        FAILED(c.client->GetBufferSize(&c.bufferFrames)) ||
        FAILED(c.client->GetService(__uuidof(IAudioRenderClient),
                                    reinterpret_cast<void**>(&c.render))) ||
        FAILED(c.client->GetService(__uuidof(IAudioClock), reinterpret_cast<void**>(&c.clock))) ||
        FAILED(c.clock->GetFrequency(&c.clockHz)) || c.clockHz == 0) {
        return false;
    }
    // The first buffer is filled before the stream starts, so that it starts with music.
    return fillBuffer(c) && SUCCEEDED(c.client->Start());
}

// Drops what the endpoint holds: stopped and reset, the stream starts again with its buffer
// filled from the core. The frames pulled before count as heard, at the position's new start.
// False once the endpoint is gone.
bool restartEmpty(Client& c) {
    const bool reset = SUCCEEDED(c.client->Stop()) && SUCCEEDED(c.client->Reset());
    soundCoreDropped();
    BYTE* lead = nullptr;
    const bool led =
        reset && SUCCEEDED(c.render->GetBuffer(resetLeadFrames, &lead)) &&
        SUCCEEDED(c.render->ReleaseBuffer(resetLeadFrames, AUDCLNT_BUFFERFLAGS_SILENT));
    // The position counts the lead first, then the frames pulled from here on.
    c.heardBase = soundCorePulledFrames() - (led ? resetLeadFrames : 0);
    return led && fillBuffer(c) && SUCCEEDED(c.client->Start());
}

DWORD WINAPI renderThread(LPVOID) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Client c = {};
    output.started = SUCCEEDED(com) && startClient(c);
    SetEvent(output.readyEvent);
    bool alive = output.started;
    while (alive) {
        WaitForSingleObject(output.bufferEvent, wakeTimeoutMs);
        if (InterlockedCompareExchange(&output.stopping, 0, 0) != 0) {
            break;
        }
        if (InterlockedExchange(&output.dropAsked, 0) != 0) {
            alive = restartEmpty(c);
        }
        alive = alive && fillBuffer(c) && reportPosition(c);
    }
    if (output.started && !alive) {
        soundCoreGone();
    }
    if (c.client != nullptr) {
        c.client->Stop();
    }
    releaseClient(c);
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return 0;
}

void closeWasapi() {
    if (output.thread != nullptr) {
        InterlockedExchange(&output.stopping, 1);
        SetEvent(output.bufferEvent);
        WaitForSingleObject(output.thread, INFINITE);
        CloseHandle(output.thread);
        output.thread = nullptr;
    }
    for (HANDLE* event : {&output.readyEvent, &output.bufferEvent}) {
        if (*event != nullptr) {
            CloseHandle(*event);
            *event = nullptr;
        }
    }
    output.stopping = 0;
    output.dropAsked = 0;
    output.started = false;
}

bool openWasapi(int rateHz) {
    output.rateHz = rateHz;
    output.started = false;
    output.readyEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    output.bufferEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (output.readyEvent != nullptr && output.bufferEvent != nullptr) {
        output.thread = CreateThread(nullptr, 0, renderThread, nullptr, 0, nullptr);
    }
    if (output.thread == nullptr) {
        closeWasapi();
        return false;
    }
    WaitForSingleObject(output.readyEvent, INFINITE);
    if (!output.started) {
        closeWasapi();
        return false;
    }
    // The render thread has a deadline every buffer; the show's frames do not.
    SetThreadPriority(output.thread, THREAD_PRIORITY_TIME_CRITICAL);
    return true;
}

// Asks the render thread to drop the buffer at its next wake, and returns.
void dropWasapi() {
    InterlockedExchange(&output.dropAsked, 1);
    SetEvent(output.bufferEvent);
}

} // namespace

int64_t steadyNsOfCounterStamp(uint64_t stamp100ns) {
    return static_cast<int64_t>(stamp100ns) * nsPerStampUnit;
}

// Its position moves a driver period at a time under Wine.
const SoundDevice wasapiSoundDevice = {"wasapi", openWasapi, nullptr, closeWasapi,
                                       nullptr,  dropWasapi, true};
