// The sound of the browser tests: a PulseAudio server of the test's own with one null sink, in
// a scratch folder of its own (started by scripts/sound-servers.sh), and the sink's monitor
// recorded in small fragments, each stamped with its arrival on the test's clock.
'use strict';

const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { startAnnounced } = require('./starter');

const names = require('../support/names');

// The null sink's rate: the show's mixing rate.
const rateHz = names.mixingRateHz;
const channels = 2;
const trackFile = path.resolve(__dirname, '../../data', names.trackFile);

function wait(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// The project's one sound-server starter, run as a program: it says PULSE_SERVER=... and then
// "ready" on its standard output, and stops its server and removes its folder on SIGTERM.
const starter = path.resolve(__dirname, '../../scripts/sound-servers.sh');
// How long the starter may take to say its server is ready (ms).
const startTimeoutMs = 30000;

// Starts a PulseAudio server with a null sink; its folder, and its clients' home and runtime
// folder, lie below scratch. Resolves to { env, stop() }; env names the server for the
// programs that are to play or record on it (PULSE_SERVER), and stop() ends it.
async function startSoundServer(scratch) {
  const runtime = path.join(scratch, 'run');
  fs.mkdirSync(runtime, { mode: 0o700 });
  const server = await startAnnounced('the sound server', 'bash', [starter, 'pulse'],
    { env: { ...process.env, TMPDIR: scratch } }, (said) => {
      const lines = said.split('\n');
      const socket = lines.find((line) => line.startsWith('PULSE_SERVER='));
      return lines.includes('ready') && socket ? socket.slice('PULSE_SERVER='.length) : null;
    }, startTimeoutMs);
  const env = { ...process.env, HOME: scratch, XDG_RUNTIME_DIR: runtime,
    PULSE_SERVER: server.ready };
  return { env, stop: server.stop };
}

// Runs body(sound, scratch) with a sound server of its own (startSoundServer) in a scratch
// folder named from prefix, the browsers to be started meanwhile playing on it (PULSE_SERVER);
// stops the server and removes the folder however body ends. Resolves to what body does.
async function withSoundServer(prefix, body) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  let sound = null;
  try {
    sound = await startSoundServer(scratch);
    process.env.PULSE_SERVER = sound.env.PULSE_SERVER;
    return await body(sound, scratch);
  } finally {
    if (sound !== null) {
      await sound.stop();
    }
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

// Records the sink's monitor. firstSoundMs() gives the arrival of the first fragment that is
// not silence so far (null before one), less the frames that followed its first sound in it;
// reached(level) whether any sample so far reaches level. stop() resolves to { samples
// (interleaved 16-bit), arrivals }, arrivals as [frames received so far, time (ms on the test's
// clock, the epoch-based performance time)]. onPiece, where given, gets each fragment (a Buffer
// of interleaved 16-bit samples) as it arrives. cores, where given, are the cores the recorder
// runs on (its own, not those of a test that confines what it measures to a few).
function startRecording(env, onPiece = null, cores = null) {
  const args = ['-d', 'null.monitor', '--raw', '--format=s16le', `--rate=${rateHz}`,
    `--channels=${channels}`, '--latency-msec=5'];
  const recorder = cores === null
    ? spawn('parec', args, { env, stdio: ['ignore', 'pipe', 'ignore'] })
    : spawn('taskset', ['-c', cores.join(','), 'parec', ...args],
      { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const chunks = [];
  const arrivals = [];
  let bytes = 0;
  let firstSound = null;
  recorder.stdout.on('data', (chunk) => {
    const now = performance.timeOrigin + performance.now();
    chunks.push(chunk);
    bytes += chunk.length;
    arrivals.push([bytes / (2 * channels), now]);
    if (onPiece !== null) {
      onPiece(chunk);
    }
    if (firstSound === null) {
      for (let i = 0; i + 1 < chunk.length; i += 2) {
        if (chunk.readInt16LE(i) !== 0) {
          firstSound = now - ((chunk.length - i) * 1000) / (2 * channels * rateHz);
          break;
        }
      }
    }
  });
  return {
    firstSoundMs: () => firstSound,
    reached: (level) => chunks.some((chunk) => {
      for (let i = 0; i + 1 < chunk.length; i += 2) {
        if (Math.abs(chunk.readInt16LE(i)) >= level) {
          return true;
        }
      }
      return false;
    }),
    stop: () => new Promise((done) => {
      recorder.once('exit', () => {
        const all = Buffer.concat(chunks);
        const frames = Math.floor(all.length / (2 * channels));
        const samples = new Int16Array(frames * channels);
        for (let i = 0; i < samples.length; ++i) {
          samples[i] = all.readInt16LE(2 * i);
        }
        done({ samples, arrivals });
      });
      recorder.kill();
    }),
  };
}

// The time (test's clock) at which the monitor took recorded frame 0: the earliest arrival,
// less the frames it held.
function recordingStartMs(arrivals) {
  return Math.min(...arrivals.map(([frames, at]) => at - (frames * 1000) / rateHz));
}

// The track as the native side decodes it, gapless: interleaved 16-bit stereo at rateHz.
function referenceTrack() {
  const bytes = execFileSync('ffmpeg', ['-v', 'error', '-i', trackFile, '-f', 's16le', '-ac',
    String(channels), '-ar', String(rateHz), '-'], { maxBuffer: 64 * 1024 * 1024 });
  return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
}

// Whether recorded frames [at, at + count) are track frames [trackAt, ...), each sample within
// tolerance steps (the page's 16-bit mix through the engine's float output and back).
function matchesTrack(recording, at, track, trackAt, count, tolerance) {
  if (at < 0 || trackAt < 0 || (trackAt + count) * channels > track.length ||
      (at + count) * channels > recording.length) {
    return false;
  }
  for (let i = 0; i < count * channels; ++i) {
    if (Math.abs(recording[at * channels + i] - track[trackAt * channels + i]) > tolerance) {
      return false;
    }
  }
  return true;
}

// The track frame that recorded frame `at` holds, the nearest to `around` within `span` frames
// either way: where the next count frames are the track's. null when none is.
function trackFrameAt(recording, at, track, around, span, count, tolerance) {
  for (let delta = 0; delta <= span; ++delta) {
    for (const candidate of delta === 0 ? [around] : [around - delta, around + delta]) {
      if (matchesTrack(recording, at, track, candidate, count, tolerance)) {
        return candidate;
      }
    }
  }
  return null;
}

// The runs of digital silence (both channels exactly 0) at least `least` frames long within
// recorded frames [from, to), as [first frame, frames], in order.
function silentRuns(recording, from, to, least) {
  const runs = [];
  let run = 0;
  for (let at = from; at <= to; ++at) {
    if (at < to && recording[at * channels] === 0 && recording[at * channels + 1] === 0) {
      ++run;
    } else {
      if (run >= least) {
        runs.push([at - run, run]);
      }
      run = 0;
    }
  }
  return runs;
}

// The first music heard in a recording: { first, at, trackFrame, gapFrames }, or null. first is
// the first sound (the first frame with a sample beyond tolerance); at the first stretch of count
// frames from there on, within searchFrames, that holds no gap and is the track's from
// trackFrame; gapFrames the gaps' frames between first and at. trackFrame is looked for at most
// limitFrames on from the music heard before at: the frames recorded since the first sound less
// the gaps, so that silence an output inserted never stands in for music it lost. A gap is a run
// of leastGapFrames or more of digital silence (both channels 0; the track has none that long
// from its first sound to its last second): a browser's stream that runs dry at the sound server
// leaves several in its first half second on a loaded machine (Firefox's: 34 to 148 ms each),
// losing a few milliseconds of the music at each. Stretches are tried every stepFrames, and right
// after each gap.
const leastGapFrames = 32;
const stepFrames = 256;
function firstMusicHeard(recording, track, { limitFrames, count, tolerance, searchFrames }) {
  const frames = recording.length / channels;
  let first = 0;
  while (first < frames && Math.abs(recording[first * channels]) <= tolerance &&
    Math.abs(recording[first * channels + 1]) <= tolerance) {
    ++first;
  }
  const end = Math.min(frames, first + searchFrames + count);
  const gaps = silentRuns(recording, first, end, leastGapFrames);
  let silent = 0;
  let next = 0;
  for (let at = first; at + count <= end;) {
    // Past the gaps that end by `at`; to the end of one that falls in the stretch.
    while (next < gaps.length && gaps[next][0] + gaps[next][1] <= at) {
      silent += gaps[next][1];
      ++next;
    }
    if (next < gaps.length && gaps[next][0] < at + count) {
      at = gaps[next][0] + gaps[next][1];
      continue;
    }
    const limit = limitFrames + at - first - silent;
    const found = trackFrameAt(recording, at, track, Math.round(limit / 2), Math.ceil(limit / 2),
      count, tolerance);
    if (found !== null) {
      return { first, at, trackFrame: found, gapFrames: silent };
    }
    at += stepFrames;
  }
  return null;
}

// Frames compared to tell where in the track a stretch of a recording comes from (5.8 ms), and
// the step at which a recording is walked while a jump is looked for (1.5 ms).
const jumpIdentifyFrames = 256;
const jumpWalkFrames = 64;
// The track frame that recorded frame `at` holds, anywhere in the track; null where it is not
// the track.
function placeInTrack(samples, track, at, tolerance) {
  const half = Math.floor(track.length / channels / 2);
  return trackFrameAt(samples, at, track, half, half, jumpIdentifyFrames, tolerance);
}

// The first recorded frame after fromFrame at which the track jumps forward by jumpFrames or
// more from where it had come: walked every jumpWalkFrames from where the track was heard at or
// after fromFrame, passing over silence and taking any place the music goes on from that is no
// such jump (a stream's underrun may delay the music or skip a little). null where no jump is
// heard before recorded frame untilFrame (the recording's end where not given). Samples within
// tolerance steps of the track's are the same.
function jumpHeardAt(samples, track, fromFrame, jumpFrames, tolerance, untilFrame = Infinity) {
  const frames = Math.min(samples.length / channels, untilFrame);
  let last = null;
  for (let at = fromFrame; last === null && at + jumpIdentifyFrames <= frames; at += jumpIdentifyFrames) {
    const trackAt = placeInTrack(samples, track, at, tolerance);
    last = trackAt === null ? null : { at, trackAt };
  }
  if (last === null) {
    return null;
  }
  for (let at = last.at + jumpWalkFrames; at + jumpIdentifyFrames <= frames; at += jumpWalkFrames) {
    if (samples[at * channels] === 0 && samples[at * channels + 1] === 0) {
      continue;
    }
    const reach = at - last.at;
    const onward = trackFrameAt(samples, at, track, last.trackAt + Math.round(reach / 2),
      Math.round(reach / 2) + jumpWalkFrames, jumpIdentifyFrames, tolerance);
    if (onward !== null) {
      last = { at, trackAt: onward };
      continue;
    }
    const trackAt = placeInTrack(samples, track, at, tolerance);
    if (trackAt === null) {
      continue;
    }
    if (trackAt - (last.trackAt + reach) < jumpFrames) {
      last = { at, trackAt };
      continue;
    }
    // Back to the first frame of the stretch that plays the target.
    let first = at;
    while (first > last.at && matchesTrack(samples, first - 1, track, trackAt - (at - first) - 1,
      1, tolerance) && (samples[(first - 1) * channels] !== 0 ||
      samples[(first - 1) * channels + 1] !== 0)) {
      --first;
    }
    return first;
  }
  return null;
}

// The first recorded frame before `before` from which count frames are the track's first.
function musicStart(recording, track, before, count, tolerance) {
  for (let at = 0; at < before; ++at) {
    if (matchesTrack(recording, at, track, 0, count, tolerance)) {
      return at;
    }
  }
  return null;
}

// The level of interleaved samples [from, to) (frames) in dBFS: their RMS against full scale;
// -Infinity for digital silence.
function levelDbfs(samples, from, to) {
  let squares = 0;
  for (let i = from * channels; i < to * channels; ++i) {
    squares += samples[i] * samples[i];
  }
  return 10 * Math.log10(squares / ((to - from) * channels) / (32768 * 32768));
}

// How far the page's epoch-based performance time is ahead of the test's: the offset that the
// round trip with the least delay of a few shows.
async function pageAheadMs(page) {
  let best = null;
  for (let i = 0; i < 20; ++i) {
    const before = performance.timeOrigin + performance.now();
    const pageNow = await page.evaluate(() => performance.timeOrigin + performance.now());
    const after = performance.timeOrigin + performance.now();
    if (best === null || after - before < best.trip) {
      best = { trip: after - before, ahead: pageNow - (before + after) / 2 };
    }
  }
  return best.ahead;
}

// The page's performance time (ms since its time origin) on the test's clock: through the
// page's time origin, corrected by the offset between the two epoch-based clocks.
async function pageClock(page) {
  const ahead = await pageAheadMs(page);
  const origin = await page.evaluate(() => performance.timeOrigin);
  return (pageMs) => origin + pageMs - ahead;
}

module.exports = { rateHz, channels, wait, startSoundServer, withSoundServer, startRecording, recordingStartMs,
  referenceTrack, matchesTrack, trackFrameAt, silentRuns, jumpHeardAt, firstMusicHeard, musicStart, levelDbfs, pageAheadMs,
  pageClock };
