// The page's side of the sound library, run before the program starts. The hook with which the
// start question's click lets the page's audio start (a page may start its audio only within a
// gesture of the user's) and readies the output, and the output: an audio worklet that plays the
// chunks of the mix the program hands it, in order, and tells at which context frame each chunk
// began, so that the frames heard are known exactly, whatever the page's thread was doing
// meanwhile. A drop empties the worklet's queue at once; closing the output stops the feeding and
// closes the context.
(function() {
// The mixing rate the show initialises the library with.
var soundRateHz = 44100;
// The mix is pulled in chunks of this many frames (23.2 ms at 44.1 kHz), kept queued this far
// ahead of what plays: the longest the page's thread may be busy before the output runs dry
// (s). A start, seek or pause drops the queue, so the lead does not delay what is heard.
// WebKitGTK's page beside two busy processes a core ran its queue of 1.5 s dry 5 times in 80 s.
var chunkFrames = 1024;
var leadSeconds = 3;
// Chunks pulled at most in one top-up (93 ms of music) while the queue holds lowLeadSeconds or
// more, so that no single top-up holds the page's thread up for long: a second and a half pulled
// at once takes over 100 ms on a loaded machine.
var pumpChunks = 4;
// Below this much queued (s), a top-up pulls up to it whatever pumpChunks says: right after the
// output opens, and wherever the page's thread came back late. The show's first
// frames (its GL context, textures and programs made) hold the page's thread for up to half a
// second on a loaded machine, and a page drawing 8 frames a second with its timers late pulls
// 4 chunks a frame, less than the music it plays.
var lowLeadSeconds = 0.6;
// Pulled at once after a drop (s): a page thread busy a quarter of a second right after a seek
// still loses nothing, and the next top-ups bring it to lowLeadSeconds. A held seek key drops
// the queue every frame, so this is pulled every frame meanwhile.
var dropLeadSeconds = 0.3;
// How often the queue is topped up besides each frame's clock query (ms); a page that plays
// sound keeps its timers while hidden.
var pumpMs = 20;
// An output that the browser never lets run (no gesture) is not opened, or once open counts as
// lost, this long (ms) after it was asked to run (the start question's click). A browser may take
// well over a second to let a context it allows run: Firefox ESR's ran 0.3 to 1.5 s after the
// click, and up to 1.4 s after its worklet connected, on a machine at a load of 4 to 12; an output
// counted lost plays nothing for the rest of the show. Until the context runs, the show's clock
// holds at the start.
var startGraceMs = 5000;
// An output, once its worklet is connected, may render a tenth of a second at once, then stand
// for a second and more while the browser's sink starts (WebKitGTK's stood 0.07 to 1.7 s, about
// 0.1 s after the connection, with or without any decoding meanwhile), and then render the time
// it stood in one go: the sink drops what comes late, and silence is heard in its place. So the
// output opens only once its context time has kept in step with performance.now(), within
// settleBandMs, over the last settleSpanMs (ms), or settleLimitMs after the context began to run
// at most: the longest the output's start may hold the music back. The output is readied from
// the start question's click on, so that the wait runs while the show starts.
var settleSpanMs = 300;
var settleBandMs = 50;
var settleLimitMs = 4000;
var settlePollMs = 10;

// The latency asked of the context (s): the size of the buffers the engine renders into, where
// the engine takes it. The heard clock counts the output's latency, so a larger buffer costs
// only a seek's delay (what the engine holds is heard before a seek's target), while a buffer
// the engine's audio thread must fill every few milliseconds runs dry on a loaded machine, heard
// as silence. Chromium renders 1152-frame buffers for this (26 ms, its output 80 ms in all;
// "interactive" gives 512 frames and 32 ms, 0.035 s 1664 frames and 120 ms), which beside two
// busy processes a core left fewer gaps than its own <audio> element, as 0.035 s did, where
// "interactive" left 2 to 5 times the element's; a seek is heard that much later. Firefox ESR
// and WebKitGTK keep their own buffers whatever is asked.
var contextLatencySeconds = 0.025;

// The worklet's processor, as the source of a module of its own.
var processorSource = "(" + function() {
    class LanternfallOutput extends AudioWorkletProcessor {
        constructor() {
            super();
            this.chunks = [];
            this.at = 0;
            this.played = 0;
            this.dry = false;
            // Counts the drops: every mark carries the count it was made under.
            this.generation = 0;
            // Underruns: the times the queue ran out while music of the generation was playing
            // (not after a drop, whose queue is empty until the next chunk comes), and the
            // render frames left silent by them since the output opened.
            this.fed = false;
            this.underruns = 0;
            this.underrunFrames = 0;
            this.port.onmessage = (event) => {
                var data = event.data;
                if (data.drop !== undefined) {
                    // Nothing of the queue plays any more; no mark comes until a chunk of the
                    // new generation begins.
                    this.chunks = [];
                    this.at = 0;
                    this.generation = data.drop;
                    this.dry = true;
                    this.fed = false;
                } else {
                    this.chunks.push(data);
                }
            };
        }
        // Posts a mark: [pulled frame, context frame, 1 where the frames stand from there,
        // generation, underruns, underrun frames].
        mark(frame, contextFrame, standing) {
            this.port.postMessage([
                frame, contextFrame, standing, this.generation, this.underruns, this.underrunFrames
            ]);
        }
        process(inputs, outputs) {
            var out = outputs[0];
            var n = out[0].length;
            var i = 0;
            while (i < n && this.chunks.length > 0) {
                var chunk = this.chunks[0];
                if (this.at === 0) {
                    this.mark(chunk.first, currentFrame + i, 0);
                    this.dry = false;
                    this.fed = true;
                }
                var take = Math.min(n - i, chunk.left.length - this.at);
                out[0].set(chunk.left.subarray(this.at, this.at + take), i);
                out[1].set(chunk.right.subarray(this.at, this.at + take), i);
                i += take;
                this.at += take;
                this.played = chunk.first + this.at;
                if (this.at === chunk.left.length) {
                    this.chunks.shift();
                    this.at = 0;
                }
            }
            // The rest of an empty queue's quantum stays silent, the frames played standing.
            if (i < n && this.fed) {
                if (!this.dry) {
                    this.underruns += 1;
                }
                this.underrunFrames += n - i;
            }
            if (i < n && !this.dry) {
                this.mark(this.played, currentFrame + i, 1);
                this.dry = true;
            }
            return true;
        }
    }
    registerProcessor("lanternfall-output", LanternfallOutput);
}.toString() + ")();";

// Resolves to true once the running context's time has kept in step with the page's clock over
// settleSpanMs, or to false settleLimitMs after it began to run, once the context is closed, or
// where it has not begun to run within startGraceMs of askedMs (the performance time it was
// asked to run).
function outputSettled(context, askedMs) {
    var runFromMs = null;
    // [performance time, context time] (ms), the oldest at least settleSpanMs back.
    var looks = [];
    return new Promise(function(resolve) {
        function look() {
            var nowMs = performance.now();
            if (context.state === "closed") {
                resolve(false);
                return;
            }
            if (context.state === "running") {
                runFromMs = runFromMs === null ? nowMs : runFromMs;
                looks.push([ nowMs, context.currentTime * 1000 ]);
                while (looks.length > 1 && nowMs - looks[1][0] >= settleSpanMs) {
                    looks.shift();
                }
                if (nowMs - looks[0][0] >= settleSpanMs) {
                    var least = Infinity;
                    var most = -Infinity;
                    for (var i = 0; i < looks.length; ++i) {
                        least = Math.min(least, looks[i][0] - looks[i][1]);
                        most = Math.max(most, looks[i][0] - looks[i][1]);
                    }
                    if (most - least <= settleBandMs) {
                        resolve(true);
                        return;
                    }
                }
            } else if (nowMs - askedMs >= startGraceMs) {
                resolve(false);
                return;
            }
            if (runFromMs !== null && nowMs - runFromMs >= settleLimitMs) {
                resolve(false);
                return;
            }
            setTimeout(look, settlePollMs);
        }
        look();
    });
}

// Makes the output's context at rateHz, asks it to run, and readies its worklet: the module
// added, the node connected (silent until chunks come), and the context's time settled. The
// readied output is Module.soundPrepared: { context, rateHz, askedMs (the performance time it
// was asked to run), ready (resolves to the node, or null where the page has no worklet),
// settled (once ready: whether the context settled within the limit) }.
function prepareOutput(rateHz) {
    var context = new AudioContext({sampleRate : rateHz, latencyHint : contextLatencySeconds});
    var prepared =
        {context : context, rateHz : rateHz, askedMs : performance.now(), settled : false};
    context.resume().catch(function() {});
    prepared.ready =
        (async function() {
            var url =
                URL.createObjectURL(new Blob([ processorSource ], {type : "text/javascript"}));
            try {
                await context.audioWorklet.addModule(url);
            } finally {
                URL.revokeObjectURL(url);
            }
            var node = new AudioWorkletNode(context, "lanternfall-output",
                                            {numberOfInputs : 0, outputChannelCount : [ 2 ]});
            node.connect(context.destination);
            prepared.settled = await outputSettled(context, prepared.askedMs);
            return node;
        })().catch(function() {
            return null;
        });
    Module.soundPrepared = prepared;
    return prepared;
}

// Called from the handler of the click that answers the start question (Yes or No).
Module["startSoundFromGesture"] = function() {
    try {
        if (Module.soundPrepared) {
            Module.soundPrepared.context.resume().catch(function() {});
        } else {
            prepareOutput(soundRateHz);
        }
    } catch (e) {
        // No Web Audio in this page: the show runs on the silent clock.
    }
};

// The pulled frame playing now, by the latest mark of the worklet; before any since the last
// drop, the first frame pulled after it.
function playingFrame(output) {
    var marks = output.starts;
    if (marks.length === 0) {
        return output.dropFrame;
    }
    var last = marks[marks.length - 1];
    return last[2] ? last[0]
                   : last[0] + Math.max(0, output.context.currentTime * output.rateHz - last[1]);
}

// Pulls chunks of the mix from the program towards the lead: pumpChunks at most, or more while
// less than atLeastSeconds (else lowLeadSeconds) is queued.
function pump(output, atLeastSeconds) {
    var ahead = output.pulled - playingFrame(output);
    var least = (atLeastSeconds === undefined ? lowLeadSeconds : atLeastSeconds) * output.rateHz;
    for (var pulls = 0;
         ahead < leadSeconds * output.rateHz && (pulls < pumpChunks || ahead < least); ++pulls) {
        _soundWebPull(chunkFrames);
        var at = output.buffer >> 1;
        var left = new Float32Array(chunkFrames);
        var right = new Float32Array(chunkFrames);
        for (var i = 0; i < chunkFrames; ++i) {
            // Full scale is 32768 below zero and 32767 above, as 16-bit output converts back.
            var l = HEAP16[at + 2 * i];
            var r = HEAP16[at + 2 * i + 1];
            left[i] = l < 0 ? l / 32768 : l / 32767;
            right[i] = r < 0 ? r / 32768 : r / 32767;
        }
        output.node.port.postMessage({first : output.pulled, left : left, right : right},
                                     [ left.buffer, right.buffer ]);
        output.pulled += chunkFrames;
        ahead += chunkFrames;
    }
}

// Opens the output at rateHz (the one the click readied, or one readied now); buffer is the
// program's chunk buffer, which _soundWebPull fills with chunkFrames frames of 16-bit stereo.
// Resolves to 1 once the output has settled (or its wait is over), or 0 where the page has no
// output: no Web Audio or worklet, or a context the browser has not let run within startGraceMs
// of the click (closed then, so that the page is told it has no sound rather than left silent).
Module["soundOpenOutput"] = async function(rateHz, buffer) {
    var prepared = Module.soundPrepared;
    if (prepared && prepared.rateHz !== rateHz) {
        Module.soundPrepared = null;
        prepared.context.close().catch(function() {});
        prepared = null;
    }
    try {
        prepared = prepared || prepareOutput(rateHz);
    } catch (e) {
        return 0;
    }
    prepared.context.resume().catch(function() {});
    var node = await prepared.ready;
    var context = prepared.context;
    if (node !== null && context.state !== "running" &&
        performance.now() - prepared.askedMs >= startGraceMs) {
        node.disconnect();
        node = null;
    }
    if (node === null) {
        if (Module.soundPrepared === prepared) {
            Module.soundPrepared = null;
        }
        context.close().catch(function() {});
        return 0;
    }
    // pulled: frames pulled since open; dropFrame: the first pulled after the latest drop;
    // starts: the worklet's marks since then.
    var output = {
        context : context,
        node : node,
        rateHz : rateHz,
        buffer : buffer,
        pulled : 0,
        dropFrame : 0,
        generation : 0,
        starts : [],
        openedMs : prepared.askedMs,
        settled : prepared.settled,
        ran : false,
        // The worklet's underruns as its latest mark told them: how often its queue ran out
        // while it played, and the render frames it left silent meanwhile.
        underruns : 0,
        underrunFrames : 0
    };
    node.port.onmessage = function(event) {
        // The worklet's underrun count, whichever generation the mark belongs to.
        output.underruns = event.data[4];
        output.underrunFrames = event.data[5];
        // A mark made before the latest drop tells of frames never heard.
        if (event.data[3] !== output.generation) {
            return;
        }
        output.starts.push(event.data);
        if (output.starts.length > 64) {
            output.starts.shift();
        }
    };
    pump(output);
    output.timer = setInterval(function() {
        pump(output);
    }, pumpMs);
    Module.soundOutput = output;
    return 1;
};

// Drops what the worklet has queued and pulls the lead anew: the next frame pulled is the next
// one heard.
Module["soundDropOutput"] = function() {
    var output = Module.soundOutput;
    if (!output) {
        return;
    }
    output.generation += 1;
    output.node.port.postMessage({drop : output.generation});
    output.starts = [];
    output.dropFrame = output.pulled;
    pump(output, dropLeadSeconds);
};

// Stops the feeding, empties the worklet's queue, takes the worklet off the output and closes
// the context: the page is silent from the next render quantum on.
Module["soundCloseOutput"] = function() {
    var output = Module.soundOutput;
    Module.soundOutput = null;
    if (!output) {
        return;
    }
    clearInterval(output.timer);
    output.node.port.onmessage = null;
    output.node.port.postMessage({drop : output.generation + 1});
    output.node.disconnect();
    output.node.port.close();
    if (Module.soundPrepared && Module.soundPrepared.context === output.context) {
        Module.soundPrepared = null;
    }
    output.context.close().catch(function() {});
};

// A browser's output timestamp (the context time being heard and the performance time at which
// it was) is used only while it keeps to the page's own clock: its performance time within
// stampStrayMs of performance.now(), and running at the rate of performance.now() within
// stampRateTolerance, measured over at least stampRateSpanMs. (The context time itself may
// run slower than real time: a renderer that falls behind is heard as silence meanwhile.) One
// that strays or runs off rate (WebKitGTK's performance time runs at twice real time) is set
// aside for the rest of the output's life: the context time rendered (currentTime) less the
// output's latency (outputLatency, or baseLatency where none is reported) is then the time
// heard, at performance.now(). The sound core's fit holds the slope near the mixing rate either
// way; this keeps a pair's time on the page's clock. Chromium's outputLatency holds its base
// latency already: at its buffers of 1152 frames the time rendered less both put the clock 22 ms
// behind the music recorded, less outputLatency alone 6 and 8 ms ahead in two runs (with
// 512-frame buffers, 12 ms behind less both).
var stampStrayMs = 500;
var stampRateTolerance = 0.1;
var stampRateSpanMs = 2000;
// A running context whose timestamp has not begun by this context time (s) gives none.
var stampStartSeconds = 0.5;
// Gecko answers its output timestamp and outputLatency on the page's thread by asking the
// audio server for the stream's latency, holding the lock that its audio callback takes, until
// it has a figure to keep. Asked while the output plays, that can stop the page for good (seen
// in Firefox ESR right after the start question, one show in five: the page's thread waits for
// the audio server, the server for its stream's lock, whose holder waits for the page's audio
// callback, and the callback for the lock the page's thread holds). There neither is asked:
// the time heard is the context time rendered less the base latency, and the output's own
// latency (17 to 47 ms on a PulseAudio null sink) goes uncounted. Other engines answer from
// figures their renderer keeps.
var latencyAskedOnPageThread =
    typeof navigator !== "undefined" && /\bGecko\/\d/.test(navigator.userAgent || "");

// Whether the browser's timestamp stamp, read at performance time nowMs, keeps to the page's
// clock; a false answer is final for the output, whose stampSetAside then says why.
function stampKeepsToClock(output, stamp, nowMs) {
    var strayMs = stamp.performanceTime - nowMs;
    if (Math.abs(strayMs) > stampStrayMs) {
        output.stampSetAside = "performance time " + Math.round(strayMs) + " ms off";
        return false;
    }
    var base = output.stampBase;
    if (!base) {
        output.stampBase = {performanceTime : stamp.performanceTime, nowMs : nowMs};
        return true;
    }
    var spanMs = nowMs - base.nowMs;
    if (spanMs < stampRateSpanMs) {
        return true;
    }
    var rate = (stamp.performanceTime - base.performanceTime) / spanMs;
    output.stampBase = {performanceTime : stamp.performanceTime, nowMs : nowMs};
    if (Math.abs(rate - 1) > stampRateTolerance) {
        output.stampSetAside = "performance time at " + rate.toFixed(3) + " of real time";
        return false;
    }
    return true;
}

// The context time being heard and the performance time (ms) at which it was: [seconds, ms], or
// null where the browser's timestamp has not begun yet. output.timingSource says which is used:
// "stamp" (the browser's timestamp), "context" (currentTime less the output's latency) or
// "rendered" (currentTime less the base latency, where the output's latency is not asked).
function heardContextTime(output) {
    var context = output.context;
    if (latencyAskedOnPageThread) {
        output.timingSource = "rendered";
        return [ context.currentTime - (context.baseLatency || 0), performance.now() ];
    }
    output.timingSource = output.timingSource || "stamp";
    if (output.timingSource === "stamp") {
        var stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
        var nowMs = performance.now();
        if (stamp && stamp.performanceTime > 0) {
            if (stampKeepsToClock(output, stamp, nowMs)) {
                return [ stamp.contextTime, stamp.performanceTime ];
            }
            output.timingSource = "context";
        } else if (stamp && context.currentTime < stampStartSeconds) {
            return null;
        } else {
            output.stampSetAside = stamp ? "no performance time" : "no output timestamp";
            output.timingSource = "context";
        }
    }
    var rendered = context.currentTime;
    var atMs = performance.now();
    var outputSeconds = context.outputLatency || 0;
    return [ rendered - (outputSeconds > 0 ? outputSeconds : context.baseLatency || 0), atMs ];
}

// The latest timing pair: the frames pulled that the output had played (pair[0]) at
// performance time pair[1] (ms), from the context time being heard; right after a drop, before
// anything played since is heard, the moment to come at which the first of it will be. 1 with a
// pair, 0 with none (yet), -1 once the output is lost: closed, or not let to run within the grace
// after opening.
Module["soundOutputTiming"] = function(pair) {
    var output = Module.soundOutput;
    if (!output || output.context.state === "closed") {
        return -1;
    }
    pump(output);
    var context = output.context;
    if (context.state !== "running") {
        return !output.ran && performance.now() - output.openedMs > startGraceMs ? -1 : 0;
    }
    output.ran = true;
    var time = heardContextTime(output);
    if (time === null || !(time[0] > 0)) {
        return 0;
    }
    var heard = time[0] * output.rateHz;
    var mark = null;
    for (var i = output.starts.length - 1; i >= 0; --i) {
        if (output.starts[i][1] <= heard) {
            mark = output.starts[i];
            break;
        }
    }
    if (mark === null) {
        // Nothing played since the latest drop (a seek's) is heard yet, but the worklet has
        // begun its first chunk at a context frame still on its way to the output: the pair is
        // the moment that frame will be heard, ahead of now, so that a frame on screen after
        // that moment shows the music from there rather than holding the seek's target for
        // another turn of the page.
        var first = output.starts.length > 0 ? output.starts[0] : null;
        if (first === null || first[2]) {
            return 0;
        }
        HEAPF64[pair >> 3] = first[0];
        HEAPF64[(pair >> 3) + 1] = time[1] + ((first[1] - heard) * 1000) / output.rateHz;
        return 1;
    }
    // From a chunk's start the frames run on with the context; from a dry queue they stand.
    var frame = mark[2] ? mark[0] : Math.min(mark[0] + Math.round(heard - mark[1]), output.pulled);
    HEAPF64[pair >> 3] = frame;
    HEAPF64[(pair >> 3) + 1] = time[1];
    return 1;
};

Module["soundChunkFrames"] = chunkFrames;
})();
