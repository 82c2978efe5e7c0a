// The page's heard clock against browsers' output timestamps: the music's page on a sound
// server of the test's own, its sink's monitor recorded, once with the browser's own timestamp
// and once with one whose performance time runs at twice real time (as WebKitGTK's does), put
// in place before the program starts. Either way the clock the page reports keeps with the
// music heard, and the timestamp at twice real time is set aside for the context's time.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');
const { siteDir, testPagesDir, withBrowser, programStarted } = require('./harness');
const { rateHz, withSoundServer, startRecording, recordingStartMs, referenceTrack, trackFrameAt,
  pageClock } = require('./sound_server');

const startTimeoutMs = 60000;
// The clock is looked at from settleMs after it has left 0, for runMs, at every lookEvery-th
// frame.
const settleMs = 1000;
const runMs = 6000;
const lookEvery = 5;
// The clock against the music heard at the same moment (ms): the median within medianLimitMs.
// A look whose stretch holds a gap the output left while the page's thread was held up, or
// whose music is more than the search away from the clock, finds none and counts as off by
// more than any bound. A clock that follows a timestamp at twice real time stands still and is
// seconds off within the run.
const medianLimitMs = 20;
// The recording is the track within one step (the page's 16-bit mix through the float output
// and back), checked over 2048 frames; searched half a second about the clock.
const sampleTolerance = 1;
const matchFrames = 2048;
const searchFrames = rateHz / 2;

// Performance time as WebKitGTK 2.50 reported it: 4989 ms at a page time of 2938 ms, 11020 ms
// at 5960 ms.
const twiceRealTime = `(function() {
  var own = AudioContext.prototype.getOutputTimestamp;
  AudioContext.prototype.getOutputTimestamp = function() {
    var stamp = own.call(this);
    if (!(stamp.performanceTime > 0)) {
      return stamp;
    }
    return { contextTime: stamp.contextTime, performanceTime: 2 * stamp.performanceTime - 887 };
  };
})();`;

const cases = [
  { name: "the browser's own timestamp", headScript: null, source: null },
  { name: 'a timestamp at twice real time, set aside', headScript: twiceRealTime,
    source: 'context' },
];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

test('the heard clock keeps with the music heard whatever the output timestamp does', async (t) => {
  await withSoundServer('lanternfall-heard-', async (sound) => {
    const track = referenceTrack();
    const mounts = { '/': testPagesDir, '/data': path.join(siteDir, 'data') };
    for (const c of cases) {
      await t.test(c.name, async () => {
        let seen = null;
        let recorded = null;
        let onTestClock = null;
        await withBrowser({ server: { mounts, headScript: c.headScript }, browser: { audio: true } },
          async ({ open }) => {
            const { page, errors } = await open('/sound_page.html');
            await programStarted(page, startTimeoutMs);
            onTestClock = await pageClock(page);
            const recording = startRecording(sound.env);
            try {
              await page.click('#start');
              const leftZero = await (await page.waitForFunction(() => {
                const moving = window.Module.soundPage.frames.find(([, ms]) => ms > 0);
                return moving && moving[0];
              }, { timeout: startTimeoutMs })).jsonValue();
              for (let now = 0; now < leftZero + settleMs + runMs;
                now = await page.evaluate(() => performance.now())) {
                await new Promise((resolve) => setTimeout(resolve, 100));
              }
              seen = await page.evaluate(() => ({ frames: window.Module.soundPage.frames,
                source: window.Module.soundOutput.timingSource,
                why: window.Module.soundOutput.stampSetAside || null, leftZero: 0 }));
              seen.leftZero = leftZero;
            } finally {
              recorded = await recording.stop();
            }
            assert.deepEqual(errors, []);
          });

        const startMs = recordingStartMs(recorded.arrivals);
        const from = seen.leftZero + settleMs;
        const looks = seen.frames.filter(([at], i) => at >= from && at <= from + runMs &&
          i % lookEvery === 0);
        const offsets = [];
        let dry = 0;
        for (const [atMs, clockMs] of looks) {
          const at = Math.round(((onTestClock(atMs) - startMs) * rateHz) / 1000);
          const window = recorded.samples.subarray(at * 2, (at + matchFrames) * 2);
          if (window.every((v) => v === 0)) {
            // The output ran dry while the page's thread was held up: nothing heard to set the
            // clock against.
            ++dry;
            continue;
          }
          const heard = trackFrameAt(recorded.samples, at, track,
            Math.round((clockMs * rateHz) / 1000), searchFrames, matchFrames, sampleTolerance);
          if (heard === null) {
            // Music the clock is more than the search away from.
            offsets.push(Infinity);
          } else {
            offsets.push(clockMs - (heard * 1000) / rateHz);
          }
        }
        const found = offsets.filter(Number.isFinite);
        const middle = median(offsets);
        t.diagnostic(`${c.name}: timing from ${seen.source}${seen.why ? ` (${seen.why})` : ''}; ` +
          `clock - music heard over ${looks.length} looks: median ${middle.toFixed(1)} ms, ` +
          `${found.length} found, ${dry} looks at silence left out`);
        if (c.source !== null) {
          assert.equal(seen.source, c.source, 'the timing the output took');
        }
        assert.ok(offsets.length >= 30, `looks enough to measure: ${offsets.length}`);
        assert.ok(Math.abs(middle) <= medianLimitMs, `median ${middle} ms`);
      });
    }
  });
});
