// The position anchors: which device frame is heard at a moment (from the heard clock's fit, never
// past what the output pulled), which track frame of a stream that device frame carries, and the
// streams' anchors once the server went away.
#include <algorithm>
#include <cmath>

#include "platform/present/present.h"
#include "platform/sound/core/core_state.h"

// The device frame heard at ns, or a frame before every anchor while nothing was heard. While
// the output plays, never one it will not have pulled by then: what it has pulled now, and for
// a moment to come (a frame's time on screen) what it pulls meanwhile at its rate. An output
// that stalls holds the clock. coreMutex held.
double heardDeviceFrame(int64_t ns) {
    double frame = 0.0;
    if (!heardFrameAt(core.fit, ns, &frame)) {
        return -1.0;
    }
    const double meanwhile =
        static_cast<double>(std::max<int64_t>(0, ns - steadyNowNs())) * core.rateHz / nsPerSecond;
    return core.gone ? frame : std::min(frame, static_cast<double>(core.pulledFrames) + meanwhile);
}

bool running(const FSOUND_STREAM* stream) {
    return stream->channel >= 0 && !stream->paused;
}

// The track frame heard at device frame deviceFrame: where the stream's pull there started,
// advanced by the frames since; the placed frame while the device has not reached its first
// pull. coreMutex held.
int64_t heardTrackFrame(FSOUND_STREAM* stream, double deviceFrame) {
    if (!running(stream)) {
        return stream->placedFrame;
    }
    const int64_t device = static_cast<int64_t>(std::floor(deviceFrame));
    while (stream->anchors.size() > 1 && stream->anchors[1].deviceFrame <= device) {
        stream->anchors.pop_front();
    }
    if (stream->anchors.empty() || stream->anchors.front().deviceFrame > device) {
        return stream->placedFrame;
    }
    const Anchor& anchor = stream->anchors.front();
    return anchor.held ? anchor.trackFrame : anchor.trackFrame + (device - anchor.deviceFrame);
}

// Once the server is gone nothing pulls: a running stream plays on from the device frame the
// clock stands at. coreMutex held.
void anchorWithoutDevice(FSOUND_STREAM* stream, int64_t trackFrame, int64_t atNs) {
    stream->anchors.clear();
    if (running(stream)) {
        const double device = heardDeviceFrame(atNs);
        stream->anchors.push_back({static_cast<int64_t>(std::floor(device)), trackFrame, false});
    }
}

// The server went away at atNs: the device frame clock runs on from where the fit stood, in
// real time, and every running stream with it. coreMutex held.
void enterGone(int64_t atNs) {
    core.gone = true;
    core.dropping = false;
    double frame = 0.0;
    if (!heardFrameAt(core.fit, atNs, &frame)) {
        addHeardPair(core.fit, {0, atNs});
    }
    for (FSOUND_STREAM* stream : channels) {
        if (stream != nullptr) {
            anchorWithoutDevice(stream, heardTrackFrame(stream, heardDeviceFrame(atNs)), atNs);
        }
    }
}
