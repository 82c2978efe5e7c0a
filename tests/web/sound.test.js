// The show's music in the page, heard: a PulseAudio server of the test's own with a null sink,
// Chromium playing on it unmuted, and the sink's monitor recorded while the page reports its
// clock once per animation frame and seeks 400 ms forward and back as M and N do. The
// recording is the track sample for sample: silence before its first frame, then the track
// from frame 0, and after each seek the track from the frame of the reported target on. The
// clock the page reports against the sound recorded at the same moment (page time and the
// recording put on one clock) is within the show's tolerance.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const test = require('node:test');
const { siteDir, testPagesDir, withBrowser } = require('./harness');
const { startSoundServer, startRecording } = require('./recording');

const rateHz = 44100;
const channels = 2;
const trackFile = path.resolve(__dirname, '../../data/orvet-lanternfall.mp3');
const startTimeoutMs = 60000;
// The page's clock through a run: seeks at these times (ms after the music started), by the
// show's seek step, and the run's end.
const seekStepMs = 400;
const seeksAtMs = [[3000, seekStepMs], [5500, -seekStepMs]];
const runMs = 8000;
// The page converts the decoded samples to 16 bits and Chromium's output back: one step apart
// is the same sample.
const sampleTolerance = 1;
// A match is checked over this many frames (46 ms), well inside a stretch between seeks, and
// where a seek's target begins over this many (1.5 ms).
const matchFrames = 2048;
const seekMatchFrames = 64;
// The clock may lead or trail the sound heard by this much (ms), the show's tolerance.
const offsetLimitMs = 10;
// Page times within this of a seek are left out of the offset: the clock holds the target
// until the seek is heard.
const seekSettleMs = 300;

function wait(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// The track as the native side decodes it, gapless: interleaved 16-bit stereo at rateHz.
function referenceTrack() {
  const bytes = execFileSync('ffmpeg', ['-v', 'error', '-i', trackFile, '-f', 's16le', '-ac',
    String(channels), '-ar', String(rateHz), '-'], { maxBuffer: 64 * 1024 * 1024 });
  return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
}

// The time (test's clock) at which the monitor took recorded frame 0: the earliest arrival,
// less the frames it held. The recorder delivers every few ms, so the least delay is small.
function recordingStartMs(arrivals) {
  return Math.min(...arrivals.map(([frames, at]) => at - (frames * 1000) / rateHz));
}

// The largest difference between recorded frames [at, at + count) and track frames
// [trackAt, trackAt + count), on either channel.
function largestDifference(recording, at, track, trackAt, count) {
  let largest = 0;
  for (let i = 0; i < count * channels; ++i) {
    const d = Math.abs(recording[at * channels + i] - track[trackAt * channels + i]);
    if (d > largest) {
      largest = d;
    }
  }
  return largest;
}

// The track frame that recorded frame `at` holds, searched within `around` ± `span` frames:
// the offset at which the next matchFrames frames are the track's within the tolerance. null
// when none is.
function trackFrameAt(recording, at, track, around, span) {
  for (let delta = 0; delta <= span; ++delta) {
    for (const candidate of delta === 0 ? [around] : [around - delta, around + delta]) {
      if (candidate >= 0 && (candidate + matchFrames) * channels <= track.length &&
          largestDifference(recording, at, track, candidate, matchFrames) <= sampleTolerance) {
        return candidate;
      }
    }
  }
  return null;
}

function sameFrame(recording, at, track, trackAt) {
  return trackAt >= 0 && (trackAt + 1) * channels <= track.length &&
    Math.abs(recording[at * channels] - track[trackAt * channels]) <= sampleTolerance &&
    Math.abs(recording[at * channels + 1] - track[trackAt * channels + 1]) <= sampleTolerance;
}

function silentFrame(recording, at) {
  return recording[at * channels] === 0 && recording[at * channels + 1] === 0;
}

// The first recorded frame before `before` from which matchFrames frames are the track's first.
function musicStart(recording, track, before) {
  for (let at = 0; at < before; ++at) {
    if (largestDifference(recording, at, track, 0, matchFrames) <= sampleTolerance) {
      return at;
    }
  }
  return null;
}

// Walks the recording from `at`, where track frame 0 plays: each frame is the current
// stretch's next track frame, or the first of the next stretch (which starts at
// stretchStarts[i], a seek's target frame, and holds for seekMatchFrames), or silence. Stops
// at the first frame that is none of them. lags: [recorded frame, recorded frame less track
// frame from there on].
function walkRecording(recording, track, at, stretchStarts) {
  const frames = recording.length / channels;
  let stretch = 0;
  let trackAt = 0;
  let gapFrames = 0;
  let gaps = 0;
  let inGap = false;
  const lags = [[at, at]];
  while (at < frames) {
    const next = stretch + 1 < stretchStarts.length ? stretchStarts[stretch + 1] : null;
    if (sameFrame(recording, at, track, trackAt)) {
      if (inGap) {
        lags.push([at, at - trackAt]);
        inGap = false;
      }
      ++at;
      ++trackAt;
    } else if (next !== null && at + seekMatchFrames <= frames &&
        largestDifference(recording, at, track, next, seekMatchFrames) <= sampleTolerance) {
      ++stretch;
      trackAt = next;
      inGap = false;
      lags.push([at, at - trackAt]);
    } else if (silentFrame(recording, at)) {
      gaps += inGap ? 0 : 1;
      inGap = true;
      ++gapFrames;
      ++at;
    } else {
      break;
    }
  }
  return { at, stretch, gapFrames, gaps, lags };
}

// The page's performance time (ms since its time origin) on the test's clock: through the
// page's time origin, corrected by the offset between the two epoch-based clocks that the
// round trip with the least delay of a few shows.
async function pageClock(page) {
  let best = null;
  for (let i = 0; i < 20; ++i) {
    const before = performance.timeOrigin + performance.now();
    const pageNow = await page.evaluate(() => performance.timeOrigin + performance.now());
    const after = performance.timeOrigin + performance.now();
    if (best === null || after - before < best.trip) {
      best = { trip: after - before, offset: pageNow - (before + after) / 2 };
    }
  }
  const origin = await page.evaluate(() => performance.timeOrigin);
  return (pageMs) => origin + pageMs - best.offset;
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

test('the music heard is the track from the reported position, sample for sample, and the clock is with it', async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'lanternfall-sound-'));
  let sound = null;
  try {
    sound = await startSoundServer(scratch);
    const track = referenceTrack();
    const mounts = { '/': testPagesDir, '/data': path.join(siteDir, 'data') };
    let recorded = null;
    let seen = null;
    let onTestClock = null;
    // Chromium plays on the server the environment names.
    process.env.PULSE_SERVER = sound.env.PULSE_SERVER;
    await withBrowser({ server: { mounts }, browser: { audio: true } },
      async ({ open }) => {
        const { page, errors } = await open('/sound_page.html');
        await page.waitForFunction(() => window.Module && window.Module.calledRun === true,
          { timeout: startTimeoutMs });
        onTestClock = await pageClock(page);
        const recording = startRecording(sound.env);
        await page.click('#start');
        // The seeks count from the music's start, once the page has decoded the track.
        await page.waitForFunction(() => window.Module.soundPage.frames.some(([, ms]) => ms > 0),
          { timeout: startTimeoutMs });
        const startedAt = Date.now();
        for (const [atMs, byMs] of seeksAtMs) {
          await wait(atMs - (Date.now() - startedAt));
          await page.evaluate((by) => { window.Module.soundPage.seekByMs = by; }, byMs);
        }
        await wait(runMs - (Date.now() - startedAt));
        seen = await page.evaluate(() => window.Module.soundPage);
        recorded = await recording.stop();
        assert.deepEqual(errors, []);
      });

    const { samples, arrivals } = recorded;
    const recordedFrames = samples.length / channels;
    const startMs = recordingStartMs(arrivals);
    // Recorded frame heard at a page time.
    const frameAtPageMs = (ms) => Math.round(((onTestClock(ms) - startMs) * rateHz) / 1000);
    assert.equal(seen.seeks.length, seeksAtMs.length, 'the page made the seeks');

    // The stretches of the run: from the start, then from each seek; each is the track from a
    // frame on. The recorded frame where each begins is found from a match well inside it.
    const stretches = [{ fromFrame: 0, pageMs: seen.frames.find(([, ms]) => ms > 0)[0] }];
    for (const [atMs, targetMs] of seen.seeks) {
      // The first frame at or after the target, which the position reads back as the target.
      stretches.push({ fromFrame: Math.ceil((targetMs * rateHz) / 1000), pageMs: atMs });
    }
    const found = stretches.map((stretch, i) => {
      const end = i + 1 < stretches.length ? stretches[i + 1].pageMs : seen.frames.at(-1)[0];
      const probe = frameAtPageMs((stretch.pageMs + end) / 2);
      assert.ok(probe + matchFrames < recordedFrames, `stretch ${i} was recorded`);
      // Where the page's clock says the track stands then, searched ±0.5 s about it.
      const [, clockMs] = seen.frames.reduce((a, b) =>
        Math.abs(b[0] - (stretch.pageMs + end) / 2) < Math.abs(a[0] - (stretch.pageMs + end) / 2)
          ? b : a);
      const trackFrame = trackFrameAt(samples, probe, track, Math.round((clockMs * rateHz) / 1000),
        rateHz / 2);
      assert.notEqual(trackFrame, null, `stretch ${i}: the recording is the track`);
      return { ...stretch, lag: probe - trackFrame, probe };
    });

    // The walk through the whole recording: silence, then the track from frame 0 in order, and
    // from the frame where each seek's target is heard the track from that target's frame on.
    // Frames of silence between track frames (the output ran dry while the page's thread was
    // held up) are passed over and counted; any other frame is a fault.
    const firstMusic = musicStart(samples, track, found[0].probe);
    assert.notEqual(firstMusic, null, "the music starts with the track's frame 0");
    assert.ok(firstMusic > 0 && samples.subarray(0, firstMusic * channels).every((v) => v === 0),
      'silence before the music');
    const walk = walkRecording(samples, track, firstMusic, found.map((f) => f.fromFrame));
    assert.equal(walk.stretch, found.length - 1, 'every seek was heard from its target on (the ' +
      `walk ended in stretch ${walk.stretch} at recorded frame ${walk.at} of ${recordedFrames})`);
    assert.equal(walk.at, recordedFrames,
      `recorded frame ${walk.at} is neither the track in order nor silence`);
    console.log(`silence passed over: ${walk.gapFrames} frames ` +
      `(${((walk.gapFrames * 1000) / rateHz).toFixed(1)} ms) in ${walk.gaps} gaps`);

    // The clock against the sound: at each frame's page time, the track frame heard then (the
    // recording's frame there, less the walk's lag at it), against the position the page
    // reported for that frame.
    const offsets = [];
    for (const [atMs, positionMs] of seen.frames) {
      const stretch = found.findLast((f) => f.pageMs <= atMs);
      if (stretch === undefined || positionMs <= 0 || atMs - stretch.pageMs < seekSettleMs ||
          found.some((f) => f.pageMs > atMs && f.pageMs - atMs < seekSettleMs / 2)) {
        continue;
      }
      const heard = frameAtPageMs(atMs);
      const lag = walk.lags.findLast(([from]) => from <= heard);
      if (lag !== undefined) {
        offsets.push(positionMs - ((heard - lag[1]) * 1000) / rateHz);
      }
    }
    offsets.sort((a, b) => a - b);
    const median = percentile(offsets, 0.5);
    console.log(`clock - sound heard over ${offsets.length} frames: median ${median.toFixed(1)} ms,` +
      ` 5th ${percentile(offsets, 0.05).toFixed(1)} ms, 95th ${percentile(offsets, 0.95).toFixed(1)} ms`);
    assert.ok(offsets.length > 100, 'frames enough to measure');
    assert.ok(Math.abs(median) <= offsetLimitMs, `median offset ${median.toFixed(1)} ms`);
  } finally {
    if (sound !== null) {
      await sound.stop();
    }
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
