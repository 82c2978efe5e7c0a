// The output's start against a context whose time stands right after the output is readied, as
// WebKitGTK's does while its sink starts (and then renders the time it stood at once, its sink
// dropping what comes late): the music's page, its context time made to stand from 0.1 s of
// context time on, put in place before the program starts. The music starts only after a stand
// that ends, and in spite of one that goes on past the longest the output waits.
// Then against a context that begins to run only a while after the click asked it to, as
// Firefox's does on a loaded machine: the music is heard from its first frame; and against one
// that never runs: the show's clock goes on without it.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');
const { siteDir, testPagesDir, withBrowser, programStarted } = require('./harness');
const { withSoundServer, startRecording, referenceTrack, musicStart } = require('./sound_server');

const startTimeoutMs = 60000;
// The context time at which the stand begins (s).
const standFromSeconds = 0.1;

// The context's currentTime held at standFromSeconds for standSeconds of the context's own
// time, then its own again (the time it stood passed at once). window.__lfStandEndMs is the
// performance time of the first look after the stand.
function standingClock(standSeconds) {
  return `(function() {
  var own = Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, 'currentTime').get;
  Object.defineProperty(AudioContext.prototype, 'currentTime', { configurable: true,
    get: function() {
      var time = own.call(this);
      if (time < ${standFromSeconds}) {
        return time;
      }
      if (time < ${standFromSeconds + standSeconds}) {
        return ${standFromSeconds};
      }
      if (window.__lfStandEndMs === undefined) {
        window.__lfStandEndMs = performance.now();
      }
      return time;
    } });
})();`;
}

const cases = [
  // As long as WebKitGTK's stands at a load of 10: the music waits for its end.
  { name: 'a stand of 1.2 s: the music starts after it, the output settled', standSeconds: 1.2,
    startsAfterStand: true },
  // Far longer than the output waits: the music starts while the context still stands.
  { name: 'a stand of 30 s: the music starts in spite of it, the output unsettled',
    standSeconds: 30, startsAfterStand: false },
];

test('the music starts once the output keeps in step, or the wait is over', async (t) => {
  await withSoundServer('lanternfall-start-', async () => {
    const mounts = { '/': testPagesDir, '/data': path.join(siteDir, 'data') };
    for (const c of cases) {
      await t.test(c.name, async () => {
        await withBrowser({ server: { mounts, headScript: standingClock(c.standSeconds) },
          browser: { audio: true } }, async ({ open }) => {
          const { page, errors } = await open('/sound_page.html');
          await programStarted(page, startTimeoutMs);
          const clickMs = await page.evaluate(() => performance.now());
          await page.click('#start');
          await page.waitForFunction(() => window.Module.soundPage.startedMs !== undefined,
            { timeout: startTimeoutMs });
          const seen = await page.evaluate(() => ({ startedMs: window.Module.soundPage.startedMs,
            standEndMs: window.__lfStandEndMs ?? null,
            settled: window.Module.soundOutput?.settled ?? null }));
          t.diagnostic(`${c.name}: music started ${Math.round(seen.startedMs - clickMs)} ms ` +
            `after the click, the stand over ${seen.standEndMs === null ? 'not yet'
              : `${Math.round(seen.standEndMs - clickMs)} ms after it`}`);
          if (c.startsAfterStand) {
            assert.notEqual(seen.standEndMs, null, 'the music started while the context stood');
            assert.ok(seen.startedMs > seen.standEndMs, JSON.stringify(seen));
          } else {
            assert.equal(seen.standEndMs, null, 'the stand was over before the music started');
          }
          assert.equal(seen.settled, c.startsAfterStand);
          assert.deepEqual(errors, []);
        });
      });
    }
  });
});

// Every AudioContext made suspended, and let run only runAfterMs after it was made, whoever asks
// it to resume meanwhile (never, where runAfterMs is null). window.__lfRanMs is the performance
// time at which it was let run.
function lateContext(runAfterMs) {
  return `(function() {
  var Own = window.AudioContext;
  var resume = Own.prototype.resume;
  window.AudioContext = function(options) {
    var context = new Own(options);
    var madeMs = performance.now();
    context.suspend();
    var running = null;
    context.resume = function() {
      running = running || new Promise(function(resolve) {
        if (${runAfterMs} === null) {
          return;
        }
        setTimeout(function() {
          window.__lfRanMs = performance.now();
          resume.call(context).then(resolve, resolve);
        }, Math.max(0, madeMs + ${runAfterMs} - performance.now()));
      });
      return running;
    };
    return context;
  };
  window.AudioContext.prototype = Own.prototype;
})();`;
}

// The recording against the track: the music from the track's first frame, over this many
// frames (46 ms), each sample within this many steps (the page's 16-bit mix through the
// engine's float output and back).
const matchFrames = 2048;
const sampleTolerance = 2;
// How long the music is recorded once the page's clock has left the start (ms), and how long
// the clock of a page whose context never runs may take to go on without it.
const heardMs = 1000;
const clockDeadlineMs = 15000;

const lateCases = [
  // Later than Firefox's was seen to run (1.5 s after the click).
  { name: 'a context that runs 2.5 s after it is made: the music from its first frame',
    runAfterMs: 2500 },
  { name: 'a context that never runs: the page is told it has no sound, and its clock goes on',
    runAfterMs: null },
];

test('the music waits for a context that runs late, and the show not for one that never does',
  async (t) => {
    await withSoundServer('lanternfall-late-', async (sound) => {
      const mounts = { '/': testPagesDir, '/data': path.join(siteDir, 'data') };
      const track = referenceTrack();
      for (const c of lateCases) {
        await t.test(c.name, async () => {
          await withBrowser({ server: { mounts, headScript: lateContext(c.runAfterMs) },
            browser: { audio: true } }, async ({ open }) => {
            const { page, errors } = await open('/sound_page.html');
            await programStarted(page, startTimeoutMs);
            // The steps of music start the page's loading display would be told of.
            await page.evaluate(() => {
              window.__lfSteps = [];
              window.Module.musicStep = (step) => window.__lfSteps.push(step);
            });
            const recording = startRecording(sound.env);
            let recorded = null;
            let steps = null;
            try {
              const clickMs = await page.evaluate(() => performance.now());
              await page.click('#start');
              // The page's clock leaves the start: on the music, or on the silent clock.
              await page.waitForFunction(
                () => (window.Module.soundPage.frames.at(-1) || [0, 0])[1] > 0,
                { timeout: c.runAfterMs === null ? clockDeadlineMs : startTimeoutMs });
              const movedMs = await page.evaluate(() =>
                window.Module.soundPage.frames.find(([, ms]) => ms > 0)[0]);
              await new Promise((resolve) => setTimeout(resolve, heardMs));
              const ranMs = await page.evaluate(() => window.__lfRanMs ?? null);
              steps = await page.evaluate(() => window.__lfSteps);
              recorded = await recording.stop();
              t.diagnostic(`${c.name}: the clock left the start ` +
                `${Math.round(movedMs - clickMs)} ms after the click, the context let run ` +
                `${ranMs === null ? 'never' : `${Math.round(ranMs - clickMs)} ms after it`}`);
            } finally {
              if (recorded === null) {
                await recording.stop();
              }
            }
            const { samples } = recorded;
            // The page is told that it has no sound only where its context never ran.
            assert.equal(steps.includes('no output'), c.runAfterMs === null, JSON.stringify(steps));
            if (c.runAfterMs === null) {
              assert.ok(samples.every((v) => v === 0), 'a context that never ran was heard');
            } else {
              const first = musicStart(samples, track, samples.length / 2 - matchFrames,
                matchFrames, sampleTolerance);
              assert.notEqual(first, null, 'the music heard is the track from its first frame');
              assert.ok(samples.subarray(0, first * 2).every((v) => v === 0),
                'silence before the music');
            }
            assert.deepEqual(errors, []);
          });
        });
      }
    });
  });
