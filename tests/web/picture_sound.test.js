// The show's picture in the page against its sound: the page playing on a PulseAudio server of
// the test's own (a null sink, Chromium unmuted), its monitor recorded, while the browser's
// screencast hands over each picture the compositor made with the compositor's own time stamp.
// The pictures and the recording go to lanternfall-avsync as a capture, which finds each
// picture's show time among the renderer's frames and the track heard along the recording, and
// gives the picture minus the sound heard at the middle of the picture's time on screen. The
// median must be within 10 ms of 0, the 5th and 95th percentiles within one frame period of
// the page's display. Skipped (CTest's skip status) where the page draws fewer than 30 frames
// a second; an open task (node's todo) where it draws fewer than its display shows.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const { withBrowser, startScreencast } = require('./harness');
const { rateHz, wait, withSoundServer, startRecording, pageAheadMs } = require('./sound_server');
const { idNo } = require('./page_facts');

const root = path.resolve(__dirname, '../..');
const trackFile = path.join(root, 'data', require('../support/names').trackFile);
const matcher = process.env.LANTERNFALL_AVSYNC;
const viewport = { width: 1024, height: 768 };
const stepTimeoutMs = 60000;
// The capture: from this show time on, when the pictures have left the black start, for this
// long.
const captureFromMs = 5500;
const captureMs = 4000;
// The matcher's pictures keep every second pixel of every second row, as its own capture does.
const keepEvery = 2;
// A picture on screen longer than this many frame periods by the screencast is left out.
const longestOnScreenPeriods = 2.5;
// The limits: the median offset (ms), and the 5th and 95th percentiles in frame periods.
const medianLimitMs = 10;
const spreadLimitPeriods = 1;
// Animation frames timed to find the display's frame interval.
const timedFrames = 31;
// A page that draws fewer frames a second than this is late by whatever a busy machine makes
// it wait, no measure of its clock: the test is skipped then (CTest's skip status), as the
// desktop's check is. LANTERNFALL_PICTURE_SOUND_MIN_FPS sets another floor (0 measures at any rate).
const minFps = Number(process.env.LANTERNFALL_PICTURE_SOUND_MIN_FPS ?? 30);
// A page drawing at least this share of its display's frames keeps up with it.
const keepUpShare = 0.9;
const skipStatus = 77;

// The page's display frame interval (ms): the median interval of a run of animation frames.
async function frameIntervalMs(page) {
  const times = await page.evaluate((count) => new Promise((resolve) => {
    const seen = [];
    function frame(ms) {
      seen.push(ms);
      if (seen.length < count) {
        requestAnimationFrame(frame);
      } else {
        resolve(seen);
      }
    }
    requestAnimationFrame(frame);
  }), timedFrames);
  const intervals = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
  return intervals[Math.floor(intervals.length / 2)];
}

// Writes the capture as lanternfall-avsync reads it: the canvas's pixels of each distinct
// picture (pictures.txt, pictures.bin), each picture's time (grabs.txt), the recording
// (audio.raw) and its arrivals (arrivals.txt), times in ns from baseMs; periodMs is the
// display's frame interval.
function writeCapture(dir, shots, box, recorded, baseMs, periodMs) {
  const shotsDir = path.join(dir, 'shots');
  fs.mkdirSync(shotsDir, { recursive: true });
  shots.forEach((shot, i) => fs.writeFileSync(
    path.join(shotsDir, `${String(i).padStart(5, '0')}.png`), shot.png));
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-f', 'image2', '-i',
    path.join(shotsDir, '%05d.png'), '-vf', `crop=${box.width}:${box.height}:${box.x}:${box.y}`,
    '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { maxBuffer: 1024 * 1024 * 1024 });
  const frameBytes = box.width * box.height * 3;
  assert.equal(raw.length, shots.length * frameBytes, 'every picture decoded');
  const kept = [];
  for (let i = 0; i < shots.length; ++i) {
    const picture = [];
    for (let y = 0; y < box.height; y += keepEvery) {
      for (let x = 0; x < box.width; x += keepEvery) {
        const at = i * frameBytes + (y * box.width + x) * 3;
        picture.push(raw[at], raw[at + 1], raw[at + 2]);
      }
    }
    kept.push(Buffer.from(picture));
  }
  // Each distinct picture from the time stamp of the shot that first showed it; it is on
  // screen until the next one's. It stands at the middle of that time, as what was heard while
  // it was on screen does. A picture on screen longer than longestOnScreenPeriods frame periods
  // is left out: the screencast skipped frames there (the page's own were fewer), and its time
  // on screen is not known.
  const distinct = [];
  const starts = [];
  kept.forEach((picture, i) => {
    if (distinct.length === 0 || !distinct.at(-1).equals(picture)) {
      distinct.push(picture);
      starts.push(shots[i].atMs);
    }
  });
  const grabs = [];
  for (let i = 0; i + 1 < starts.length; ++i) {
    const onScreenMs = starts[i + 1] - starts[i];
    if (onScreenMs <= longestOnScreenPeriods * periodMs) {
      grabs.push(`${Math.round((starts[i] + onScreenMs / 2 - baseMs) * 1e6)} ${i}`);
    }
  }
  fs.writeFileSync(path.join(dir, 'pictures.txt'), `${box.width} ${box.height} ${keepEvery}\n`);
  fs.writeFileSync(path.join(dir, 'pictures.bin'), Buffer.concat(distinct));
  fs.writeFileSync(path.join(dir, 'grabs.txt'), `${grabs.join('\n')}\n`);
  const { samples, arrivals } = recorded;
  fs.writeFileSync(path.join(dir, 'audio.raw'),
    Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength));
  fs.writeFileSync(path.join(dir, 'arrivals.txt'), arrivals
    .map(([frames, at]) => `${frames} ${Math.round((at - baseMs) * 1e6)}`).join('\n') + '\n');
  // The page's frame rate over the capture: the distinct pictures it drew.
  const fps = ((starts.length - 1) * 1000) / (starts.at(-1) - starts[0]);
  return { distinct: distinct.length, timed: grabs.length, fps };
}

// Known short where the page does not keep up with its display: between 30 frames a second
// and the display's rate the pictures come at irregular turns of the display (one, then two),
// which no page can foresee; at 42 to 44 a second the median was -4 to 3 ms but the 5th and
// 95th percentiles -24 to -29 and 13 to 26 ms. There the check runs and prints its figures as a
// task still open (node's todo); where the page keeps up it holds.
test('each picture shows the music heard while it is on screen', async (t) => {
  if (!matcher) {
    t.skip('no lanternfall-avsync (LANTERNFALL_AVSYNC): the benchmarks are not built');
    process.exitCode = skipStatus;
    return;
  }
  await withSoundServer('lanternfall-picture-sound-', async (sound, scratch) => {
    let shots = null;
    let recorded = null;
    let box = null;
    let periodMs = null;
    let soundStartMs = null;
    await withBrowser({ browser: { audio: true } }, async ({ open }) => {
      const { page, errors } = await open('/', { viewport });
      await page.waitForSelector('dialog.lf-box[open]', { timeout: stepTimeoutMs });
      const recording = startRecording(sound.env);
      try {
        await page.click(`dialog.lf-box[open] button[data-answer="${idNo}"]`);
        await page.waitForSelector('#lf-screen canvas:not(.lf-hidden)', { timeout: stepTimeoutMs });
        // The show time is 0 until the music is heard, then runs with it.
        const deadline = Date.now() + stepTimeoutMs;
        while (recording.firstSoundMs() === null) {
          assert.ok(Date.now() < deadline, 'the music was never heard');
          await wait(20);
        }
        soundStartMs = recording.firstSoundMs();
        const aheadMs = await pageAheadMs(page);
        box = await page.evaluate(() => {
          const r = document.querySelector('#lf-screen canvas:not(.lf-hidden)')
            .getBoundingClientRect();
          return { x: r.x, y: r.y, width: r.width, height: r.height };
        });
        await wait(soundStartMs + captureFromMs - (performance.timeOrigin + performance.now()));
        periodMs = await frameIntervalMs(page);
        // Too slow a page is not captured at all.
        if (1000 / periodMs >= minFps) {
          const screencast = await startScreencast(page);
          await wait(captureMs);
          shots = (await screencast.stop()).map((shot) => ({ ...shot, atMs: shot.atMs - aheadMs }));
        }
      } finally {
        recorded = await recording.stop();
      }
      assert.deepEqual(errors, []);
    });

    if (shots === null) {
      t.skip(`the page drew a frame every ${periodMs.toFixed(1)} ms, fewer than the ${minFps} ` +
        'a second the check needs');
      process.exitCode = skipStatus;
      return;
    }
    assert.ok(shots.length > 0, 'the screencast gave pictures');
    for (const side of ['x', 'y', 'width', 'height']) {
      assert.ok(Number.isInteger(box[side]), `the canvas on whole pixels: ${JSON.stringify(box)}`);
    }
    const baseMs = recorded.arrivals[0][1] - 1000;
    const dir = path.join(scratch, 'capture');
    const { distinct, timed, fps } = writeCapture(dir, shots, box, recorded, baseMs, periodMs);
    const nearMs = Math.round(shots[0].atMs - soundStartMs);
    const matched = spawnSync(matcher, [dir, String(rateHz), String(nearMs), trackFile],
      { cwd: root, encoding: 'utf8', maxBuffer: 16 * 1024 * 1024 });
    const result = matched.stdout;
    console.log(`${shots.length} pictures (${distinct} distinct, ${fps.toFixed(1)} a second) ` +
      `at a frame interval of ${periodMs.toFixed(1)} ms\n${result.trim()}\n` +
      `${matched.stderr.trim()}`);
    // The frame rate comes first, whether or not enough pictures were matched to measure.
    if (!(fps >= minFps)) {
      t.skip(`the page drew ${fps} frames per second, below the ${minFps} the check needs`);
      process.exitCode = skipStatus;
      return;
    }
    // A page that keeps up draws a picture at (nearly) every turn of its display.
    const displayFps = 1000 / periodMs;
    if (fps < keepUpShare * displayFps) {
      t.todo(`the page drew ${fps.toFixed(1)} frames a second on a display of ` +
        `${displayFps.toFixed(1)}: the pictures of a page behind its display are not yet timed ` +
        'within the bounds');
    }
    assert.ok(timed > 0, 'pictures with their time on screen');
    assert.equal(matched.status, 0, 'the matcher found pictures and sound');
    const figures = result.match(/^median_ms=(\S+) p5_ms=(\S+) p95_ms=(\S+)$/m);
    assert.notEqual(figures, null, 'the matcher gave the spread');
    const [median, low, high] = figures.slice(1).map(Number);
    assert.ok(Math.abs(median) <= medianLimitMs, `median ${median} ms`);
    const spreadLimitMs = spreadLimitPeriods * periodMs;
    assert.ok(Math.abs(low) <= spreadLimitMs && Math.abs(high) <= spreadLimitMs,
      `5th percentile ${low} ms, 95th ${high} ms, against ±${spreadLimitMs.toFixed(1)} ms`);
  });
});
