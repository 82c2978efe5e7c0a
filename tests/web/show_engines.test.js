// The show's page as a person meets it, in the engine of the run (LANTERNFALL_ENGINE: chromium, firefox
// or webkit), heard on a sound server of the test's own and seen on the screen: the start
// question, No, the picture moving in the page, the music heard being the track from its first
// frame, a tap of M heard as a jump forward and seen with the picture moving on, F1 into
// fullscreen and back, Escape and the end notice, silence from shortly after the notice, and no
// console error.
'use strict';

const assert = require('node:assert/strict');
const { createHash } = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { engine, keyHoldMs, withBrowser, tapKey, captureScreen } = require('./harness');
const {
  startCaption, startText, firstTitle, toggledTitle, idYes, idNo, showWidth, showHeight, litLevel,
} = require('./page_facts');
const { rateHz, channels, startSoundServer, startRecording, recordingStartMs, referenceTrack,
  trackFrameAt, firstMusicHeard, levelDbfs, pageClock } = require('./sound_server');

const viewport = { width: 1024, height: 768 };
const stepTimeoutMs = 60000;
// The picture is looked at this often a second from the answer on. The show is black for its
// first five seconds; M is tapped lookedSpanMs after the first lit picture, and the picture
// looked at for afterSeekMs more (ms).
const lookFps = 10;
const litTimeoutMs = 120000;
const litSteadyMs = 1000;
const lookedSpanMs = 4000;
const afterSeekMs = 3000;
// Over the span before the seek and the one after it, the picture changes at least this often a
// second and stands still no longer than longestStillMs (after the seek: until the target is
// heard, at most the output's queue).
const leastChangesPerSecond = 2;
const longestStillMs = 1000;
// The recording against the track: each sample within this many steps of the track's over the
// stretch compared (the page's 16-bit mix through the engine's float output and back).
const sampleTolerance = 2;
const compareFrames = 2048;
const startFrames = 1024;
// The first music heard is the track from within its first firstHeardLimitMs, looked for over
// the first firstSearchMs of sound, and the most silence the output may have inserted before M
// is gapsLimitMs.
const firstHeardLimitMs = 100;
const firstSearchMs = 1000;
const gapsLimitMs = 2000;
// A tap of M moves the music forward by one seek step at least (less what a frame may hold).
const seekStepMs = 400;
// From this long after the end notice appears, the recording is silent (below silenceDbfs)
// over silenceSpanMs.
const silenceAfterMs = 100;
const silenceSpanMs = 1500;
const silenceDbfs = -60;

// Put in every page before the program: the time of each animation frame's callback, and the
// moment the end notice appears.
const probeScript = `(function() {
  var frames = window.__lfFrameTimes = [];
  var own = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = function(callback) {
    return own(function(time) {
      frames.push(performance.now());
      callback(time);
    });
  };
  new MutationObserver(function() {
    var notice = document.getElementById('lf-ended');
    if (window.__lfEndedAt === undefined && notice !== null && !notice.hidden) {
      window.__lfEndedAt = performance.now();
    }
  }).observe(document.documentElement, { childList: true, subtree: true, attributes: true });
})();`;

// A picture's lit pixels and digest.
function lookAt(rgb, at) {
  let lit = 0;
  for (let i = 0; i < rgb.length; i += 3) {
    lit += rgb[i] > litLevel || rgb[i + 1] > litLevel || rgb[i + 2] > litLevel ? 1 : 0;
  }
  return { at, lit, digest: createHash('sha1').update(rgb).digest('hex') };
}

// Looks at the page's clip on the browser's X screen, lookFps times a second, until stop().
// Looks are kept in looks, each { at (test's clock), lit, digest }.
function startLooking(browser, page, clip, looks) {
  return captureScreen(browser, page, clip, lookFps, (rgb, at) => looks.push(lookAt(rgb, at)));
}

// The looks in [from, to) (test's clock): how often the picture changed a second, the longest
// it stood still, whether every one was lit.
function movement(looks, from, to) {
  const within = looks.filter((l) => l.at >= from && l.at < to);
  let changes = 0;
  let longest = 0;
  let since = from;
  for (let i = 1; i < within.length; ++i) {
    if (within[i].digest !== within[i - 1].digest) {
      ++changes;
      since = within[i].at;
    }
    longest = Math.max(longest, within[i].at - since);
  }
  if (within.length > 0) {
    longest = Math.max(longest, to - since);
  }
  return { changesPerSecond: (changes * 1000) / (to - from), longestStillMs: Math.round(longest),
    looks: within.length, lit: within.length > 0 && within.every((l) => l.lit > 0) };
}

async function untilPageTime(page, ms) {
  for (let now = await page.evaluate(() => performance.now()); now < ms;
    now = await page.evaluate(() => performance.now())) {
    await new Promise((resolve) => setTimeout(resolve, Math.min(100, ms - now)));
  }
}

async function waitForWindow(page, { title, fullscreen }) {
  await page.waitForFunction((wantedTitle, wantedFullscreen) => {
    const canvas = document.querySelector('#lf-screen canvas:not(.lf-hidden)');
    return canvas !== null && document.title === wantedTitle &&
      (document.fullscreenElement !== null) === wantedFullscreen;
  }, { timeout: stepTimeoutMs }, title, fullscreen);
  return page.evaluate(() => {
    const box = document.querySelector('#lf-screen canvas:not(.lf-hidden)').getBoundingClientRect();
    return { x: box.x, y: box.y, width: box.width, height: box.height };
  });
}

// Holds key down until the show's window is as asked, then lets it go.
async function pressAndWait(page, key, wanted) {
  await page.keyboard.down(key);
  try {
    return await waitForWindow(page, wanted);
  } finally {
    await page.keyboard.up(key);
  }
}

test(`the show in ${engine}: question, picture, the track heard, M, F1, Escape`, async (t) => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'lanternfall-engines-'));
  let sound = null;
  try {
    sound = await startSoundServer(scratch);
    process.env.PULSE_SERVER = sound.env.PULSE_SERVER;
    const track = referenceTrack();
    let run = null;
    await withBrowser({ server: { headScript: probeScript },
      browser: { audio: true, windowed: true } },
      async ({ browser, open }) => {
        const { page, console: messages, errors } = await open('/', { viewport });
        await page.waitForSelector('dialog.lf-box[open]', { timeout: stepTimeoutMs });
        const box = await page.evaluate(() => {
          const open = document.querySelector('dialog.lf-box[open]');
          return { caption: open.querySelector('.lf-box-caption').textContent,
            text: open.querySelector('.lf-box-text').textContent,
            buttons: [...open.querySelectorAll('button')].map((b) => [b.textContent, +b.dataset.answer]) };
        });
        assert.deepEqual(box, { caption: startCaption, text: startText,
          buttons: [['Yes', idYes], ['No', idNo]] });

        const onTestClock = await pageClock(page);
        const recording = startRecording(sound.env);
        let recorded = null;
        try {
          await page.click(`dialog.lf-box[open] button[data-answer="${idNo}"]`);
          const shown = await waitForWindow(page, { title: firstTitle, fullscreen: false });
          assert.deepEqual([shown.width, shown.height], [showWidth, showHeight]);
          const clip = { x: shown.x, y: shown.y, width: showWidth, height: showHeight };

          // The picture from the answer on, M tapped, and the picture after it.
          const looks = [];
          // The capture is stopped however the looking ends: a failed step leaves no grabber
          // running on a display that is about to go.
          const looking = await startLooking(browser, page, clip, looks);
          let litAt;
          let seekAt;
          let frameMs;
          try {
            // The show's first lit picture: the first look from which the picture has stayed lit
            // for litSteadyMs (a browser may flash its new window's colour before the first frame).
            const steadyFrom = () => {
              for (let i = looks.length - 1, from = null; i >= 0; --i) {
                if (looks[i].lit === 0) {
                  return from !== null && looks.at(-1).at - from >= litSteadyMs ? from : null;
                }
                from = looks[i].at;
              }
              return null;
            };
            for (const deadline = Date.now() + litTimeoutMs; steadyFrom() === null;) {
              assert.ok(Date.now() < deadline, 'the picture was never lit for long');
              await new Promise((resolve) => setTimeout(resolve, 100));
            }
            litAt = steadyFrom();
            for (;;) {
              const now = await page.evaluate(() => performance.now());
              if (onTestClock(now) >= litAt + lookedSpanMs) {
                break;
              }
              await new Promise((resolve) => setTimeout(resolve, 50));
            }
            // M is held 150 ms, or two frames where the show draws slower than that: a key let go
            // within one turn of the loop is never seen.
            ({ seekAt, frameMs } = await page.evaluate(() => {
              const times = window.__lfFrameTimes.slice(-20);
              const gaps = times.slice(1).map((at, i) => at - times[i]).sort((a, b) => a - b);
              return { seekAt: performance.now(), frameMs: gaps[Math.floor(gaps.length / 2)] || 0 };
            }));
            await tapKey(page, 'm', Math.max(keyHoldMs, 2 * frameMs));
            await untilPageTime(page, seekAt + afterSeekMs);
          } finally {
            await looking.stop();
          }
          const frameTimes = await page.evaluate(() => window.__lfFrameTimes);

          // F1 twice: into fullscreen with the toggled title, and back into the page.
          await pressAndWait(page, 'F1', { title: toggledTitle, fullscreen: true });
          await pressAndWait(page, 'F1', { title: toggledTitle, fullscreen: false });

          // The worklet's own account of the output so far: how often its queue ran out, and
          // the render frames it left silent so; and whether its context time had kept in step
          // with the page's clock before the music started.
          const worklet = await page.evaluate(() => {
            const output = window.Module.soundOutput;
            return output && { underruns: output.underruns, frames: output.underrunFrames,
              settled: output.settled };
          });
          // Escape ends the show. It is held until the notice comes: on a loaded machine a frame
          // may take longer than a tap, and a key let go within one turn of the loop is not seen.
          await page.keyboard.down('Escape');
          try {
            await page.waitForFunction(() => window.__lfEndedAt !== undefined,
              { timeout: stepTimeoutMs });
          } finally {
            await page.keyboard.up('Escape');
          }
          const ended = await page.evaluate(() => ({ at: window.__lfEndedAt,
            notice: document.getElementById('lf-ended').innerText,
            canvases: document.querySelectorAll('#lf-screen canvas').length }));
          await untilPageTime(page, ended.at + silenceAfterMs + silenceSpanMs + 200);
          recorded = await recording.stop();
          run = { seekAt, looks, frameTimes, ended, onTestClock, worklet,
            consoleErrors: [...messages.filter((m) => m.type === 'error').map((m) => m.text),
              ...errors] };
        } finally {
          if (recorded === null) {
            await recording.stop();
          }
        }
        run.recorded = recorded;
      });

    const { seekAt, looks, frameTimes, ended, onTestClock, worklet, recorded } = run;
    const { samples, arrivals } = recorded;
    const startMs = recordingStartMs(arrivals);
    const frameAtPageMs = (ms) => Math.round(((onTestClock(ms) - startMs) * rateHz) / 1000);

    await t.test('the picture moves in the page, before the seek and after it', () => {
      const seekOnTestClock = onTestClock(seekAt);
      const before = movement(looks, seekOnTestClock - lookedSpanMs, seekOnTestClock);
      const after = movement(looks, seekOnTestClock, seekOnTestClock + afterSeekMs);
      const drawn = frameTimes.filter((at) => at >= seekAt - lookedSpanMs && at < seekAt);
      const fps = (drawn.length * 1000) / lookedSpanMs;
      // The frames the show drew a second (one each animation frame it keeps up with): a
      // figure of the machine's load as much as of the engine, reported, not held to a bound.
      t.diagnostic(`${engine}: ${fps.toFixed(1)} frames a second; before the seek ` +
        `${JSON.stringify(before)}, after it ${JSON.stringify(after)}`);
      for (const [when, seen] of [['before the seek', before], ['after the seek', after]]) {
        assert.ok(seen.lit && seen.changesPerSecond >= leastChangesPerSecond &&
          seen.longestStillMs <= longestStillMs, `${when}: ${JSON.stringify(seen)}`);
      }
    });

    await t.test('the music heard is the track from its first frame, and M jumps it forward',
      () => {
        // The first music heard: the track from its first frames (the encoder's delay leaves
        // its first few milliseconds near silence; an output may lose a little as it starts),
        // past the gaps a browser's stream leaves as it starts, at most firstHeardLimitMs on
        // from the start with the music heard before it.
        const heardFirst = firstMusicHeard(samples, track, { count: startFrames,
          limitFrames: Math.round((firstHeardLimitMs * rateHz) / 1000),
          searchFrames: Math.round((firstSearchMs * rateHz) / 1000), tolerance: sampleTolerance });
        assert.notEqual(heardFirst, null, 'the first music heard is the track from its start');
        const { at: startAt, trackFrame: firstTrack } = heardFirst;
        // The track frame heard about recorded frame `at` (tried there and a little before, in
        // case a gap falls in the stretch compared), at most `behindMs` behind where it would be
        // without gaps and seeks from `fromTrack` at recorded frame `fromAt`, or up to `aheadMs`
        // ahead: silence the output inserts while the page's thread is held up only delays the
        // track. [recorded frame, track frame], or null.
        const heardAt = (at, fromAt, fromTrack, behindMs, aheadMs) => {
          const behind = Math.round((behindMs * rateHz) / 1000);
          const ahead = Math.round((aheadMs * rateHz) / 1000);
          for (let back = 0; back < 4; ++back) {
            const tried = at - Math.round((back * rateHz) / 8);
            const unheld = fromTrack + tried - fromAt;
            const found = trackFrameAt(samples, tried, track,
              unheld + Math.round((ahead - behind) / 2), Math.round((ahead + behind) / 2),
              compareFrames, sampleTolerance);
            if (found !== null) {
              return [tried, found];
            }
          }
          return null;
        };
        // Just before M: the track, in order from where it began, behind by what gaps remain of
        // gapsLimitMs after those the first music heard came past.
        const firstGapsMs = (heardFirst.gapFrames * 1000) / rateHz;
        const before = heardAt(frameAtPageMs(seekAt - 200), startAt, firstTrack,
          gapsLimitMs - firstGapsMs, 0);
        assert.notEqual(before, null, 'before M, the track in order from its start');
        // A second after M: further on by more than the time between (less half a step).
        const after = heardAt(frameAtPageMs(seekAt + 1000), before[0], before[1], 0, 20000);
        assert.notEqual(after, null, 'after M, the track further on');
        const jumpMs = ((after[1] - before[1] - (after[0] - before[0])) * 1000) / rateHz;
        const gapsMs = firstGapsMs +
          ((before[0] - startAt - (before[1] - firstTrack)) * 1000) / rateHz;
        t.diagnostic(`${engine}: music from track frame ${firstTrack} at ` +
          `${(((startAt - heardFirst.first) * 1000) / rateHz).toFixed(0)} ms after the first ` +
          `sound, past ${firstGapsMs.toFixed(0)} ms of gaps; ${gapsMs.toFixed(0)} ms ` +
          `of gaps before M; M moved it ${jumpMs.toFixed(0)} ms forward; the worklet before ` +
          `Escape: ${JSON.stringify(worklet)}`);
        assert.ok(jumpMs >= seekStepMs / 2, `M moved the music ${jumpMs} ms`);
      });

    await t.test('Escape ends the show with its notice, and the sound with it', () => {
      assert.match(ended.notice, /The show has ended\./);
      assert.equal(ended.canvases, 0);
      const from = frameAtPageMs(ended.at + silenceAfterMs);
      const to = from + Math.round((silenceSpanMs * rateHz) / 1000);
      assert.ok(to * channels <= samples.length, 'the recording reaches past the notice');
      const level = levelDbfs(samples, from, to);
      t.diagnostic(`${engine}: ${level.toFixed(1)} dBFS from ${silenceAfterMs} ms after the notice`);
      assert.ok(level < silenceDbfs, `${level.toFixed(1)} dBFS after the notice`);
    });

    await t.test('no console error in the run', () => {
      assert.deepEqual(run.consoleErrors, []);
    });
  } finally {
    if (sound !== null) {
      await sound.stop();
    }
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
