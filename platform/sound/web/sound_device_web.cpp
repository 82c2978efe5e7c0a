// The sound core's output in a browser page: a Web Audio script processor pulls the mix on the
// page's thread, between the show's frames and while the page is hidden, and the timing pairs
// come from the context's output timestamp: the context time being heard and the performance
// time at which it was, mapped to the frames pulled through each pull's playback time.
#include "platform/sound/web/sound_device_web.h"

#include <emscripten.h>

#include <vector>

namespace {

// Frames per pull: 4096 at 44.1 kHz is 92.9 ms, the longest the page's thread may stay in one
// frame before the output runs dry, and with the pull being played the most a seek waits
// before it is heard.
const int pullFrames = 4096;
const int deviceChannels = 2;
const double nsPerMs = 1e6;

std::vector<int16_t> pullBuffer;

// Opens the page's output at rateHz with a processor that fills its buffers by calling
// soundWebPull. The context made by the start question's click (Module.startSoundFromGesture,
// sound_web_pre.js) is used when it runs at rateHz; one of that rate is made otherwise.
EM_JS(int, webOpenOutput, (int rateHz, int frames, int16_t* buffer), {
    var context = Module.soundContext;
    if (context && context.sampleRate != rateHz) {
        context.close();
        context = null;
    }
    if (!context) {
        try {
            context = new AudioContext({sampleRate : rateHz, latencyHint : "interactive"});
        } catch (e) {
            return 0;
        }
        Module.soundContext = context;
    }
    context.resume().catch(function(){});
    var node = context.createScriptProcessor(frames, 0, 2);
    var output = {
        context : context,
        node : node,
        pulled : 0,
        pulls : [],
        openedMs : performance.now(),
        ran : false
    };
    node.onaudioprocess = function(event) {
        var out = event.outputBuffer;
        var n = out.length;
        _soundWebPull(n);
        var left = out.getChannelData(0);
        var right = out.getChannelData(1);
        var at = buffer >> 1;
        for (var i = 0; i < n; ++i) {
            var l = HEAP16[at + 2 * i];
            var r = HEAP16[at + 2 * i + 1];
            left[i] = l < 0 ? l / 32768 : l / 32767;
            right[i] = r < 0 ? r / 32768 : r / 32767;
        }
        // Where this pull's first frame plays in context time; the last few are kept.
        output.pulls.push({frame : output.pulled, time : event.playbackTime, frames : n});
        if (output.pulls.length > 8) {
            output.pulls.shift();
        }
        output.pulled += n;
    };
    node.connect(context.destination);
    Module.soundOutput = output;
    return 1;
});

EM_JS(void, webCloseOutput, (), {
    var output = Module.soundOutput;
    Module.soundOutput = null;
    if (output) {
        output.node.onaudioprocess = null;
        output.node.disconnect();
    }
});

// The latest pair: pair[0] the frames pulled that the output had played at performance time
// pair[1] (ms). 1 with a pair, 0 with none (yet), -1 once the output is lost: closed, or not
// let to run (no gesture) within a second of its opening.
EM_JS(int, webOutputTiming, (double* pair), {
    var output = Module.soundOutput;
    if (!output || output.context.state == "closed") {
        return -1;
    }
    var context = output.context;
    if (context.state != "running") {
        return !output.ran && performance.now() - output.openedMs > 1000 ? -1 : 0;
    }
    output.ran = true;
    var stamp = context.getOutputTimestamp();
    if (!(stamp.performanceTime > 0)) {
        return 0;
    }
    var pull = null;
    for (var i = output.pulls.length - 1; i >= 0; --i) {
        if (output.pulls[i].time <= stamp.contextTime) {
            pull = output.pulls[i];
            break;
        }
    }
    if (!pull) {
        return 0;
    }
    var into = Math.round((stamp.contextTime - pull.time) * context.sampleRate);
    HEAPF64[pair >> 3] = pull.frame + Math.min(into, pull.frames);
    HEAPF64[(pair >> 3) + 1] = stamp.performanceTime;
    return 1;
});

bool openWeb(int rateHz) {
    pullBuffer.assign(static_cast<size_t>(pullFrames) * deviceChannels, 0);
    return webOpenOutput(rateHz, pullFrames, pullBuffer.data()) != 0;
}

void closeWeb() {
    webCloseOutput();
}

SoundTiming webTiming(int64_t* heardFrames, int64_t* atNs) {
    double pair[2] = {0, 0};
    const int found = webOutputTiming(pair);
    if (found < 0) {
        return soundTimingGone;
    }
    if (found == 0) {
        return soundTimingNone;
    }
    *heardFrames = static_cast<int64_t>(pair[0]);
    // performance.now() is the steady clock of this build.
    *atNs = static_cast<int64_t>(pair[1] * nsPerMs);
    return soundTimingPair;
}

} // namespace

// Called by the processor for each of its buffers.
extern "C" EMSCRIPTEN_KEEPALIVE void soundWebPull(int frames) {
    if (frames > pullFrames) {
        frames = pullFrames;
    }
    soundCorePull(pullBuffer.data(), frames);
}

const SoundDevice webSoundDevice = {"web", openWeb, closeWeb, webTiming};
