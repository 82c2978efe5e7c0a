// The show's music in the engine of the run (LANTERNFALL_ENGINE), heard against the engine's own
// player: the show's page and an <audio> element playing the track, at the same time, each in a
// browser of its own on a sound server of its own, both recorded. The silences in what each
// plays over spanSeconds of music are counted, with the machine idle and with two busy processes
// a core beside it; then M is tapped in the show and the time until its target is heard is
// measured. The browsers, their sound servers and the busy processes are confined together to
// a few of the machine's cores (loadCores), the recorders are not.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync, spawn } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const test = require('node:test');
const { engine, keyHoldMs, siteDir, withBrowser, tapKey } = require('./harness');
const { idNo } = require('./page_facts');
const { rateHz, channels, wait, withSoundServer, startRecording, recordingStartMs,
  referenceTrack, pageClock, silentRuns, jumpHeardAt } = require('./sound_server');
const names = require('../support/names');

// The music compared in each phase (s): LANTERNFALL_SOUND_SPAN_S, else 40. Both phases and the
// taps of M fit in the track's 98 s.
const spanSeconds = Number(process.env.LANTERNFALL_SOUND_SPAN_S || 40);
// The busy processes run this long before their phase's span begins (ms).
const busySettleMs = 1000;
// The cores the browsers, their servers and the busy processes share: this many of those the
// test may run on (the last ones), LANTERNFALL_LOAD_CORES or 2, and two busy processes for each
// in the loaded run.
const loadCoreCount = Number(process.env.LANTERNFALL_LOAD_CORES || 2);
const busyPerCore = 2;
// A gap is a run of digital silence (both channels 0) this many frames long or more (0.7 ms):
// the track has none that long between its first sound and its last second.
const leastGapFrames = 32;
// The start apart (s): where a stream's start, or the page's, leaves its gaps.
const startSeconds = 5;
// Samples within this many steps of the track's are the same (the page's 16-bit mix through an
// engine's float output and back).
const sampleTolerance = 2;
// The goal: the page's gaps no more than the element's and this many.
const gapsAllowance = 1;
// Engines that keep output buffers of their own whatever latency the page asks of its context
// (Firefox ESR's baseLatency is 0 and WebKitGTK's 2.9 ms for every hint, and their gaps were
// alike with "interactive" and "playback"). Beside busy processes their stream, fed by a
// worklet whose queue never ran out, left the page 2 to 9 times the element's gaps: there the
// count runs and reports as a task still open.
const ownBuffers = ['firefox', 'webkit'];
// A tap of M is heard from its target within this long of the key (ms), and moves the music
// forward by half a seek step at least. The key acts at the end of the first frame after it,
// and the output's latency comes on top (80 ms reported by Chromium for the page's context): below
// seekLeastFps frames a second the bound runs and reports as a task still open.
const seekHeardLimitMs = 150;
const seekLeastFps = 35;
const seekStepMs = 400;
const afterTapMs = 1500;
const startTimeoutMs = 120000;

const trackPath = `/data/${names.trackFile}`;
const pagesDir = path.join(__dirname, 'pages');

// The times of each press of M in the show's page (performance time), and of its animation
// frames.
const probeScript = `(function() {
  var frames = window.__lfFrameTimes = [];
  var own = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = function(callback) {
    return own(function(time) {
      frames.push(performance.now());
      if (frames.length > 600) {
        frames.shift();
      }
      callback(time);
    });
  };
  var keys = window.__lfKeys = [];
  window.addEventListener('keydown', function(event) {
    if (event.key === 'm' && !event.repeat) {
      keys.push(performance.now());
    }
  }, true);
})();`;

// The cores this process may run on, from its affinity mask.
function allowedCores() {
  const said = execFileSync('taskset', ['-pc', String(process.pid)], { encoding: 'utf8' });
  const list = said.slice(said.lastIndexOf(':') + 1).trim();
  const cores = [];
  for (const part of list.split(',')) {
    const [from, to] = part.split('-').map(Number);
    for (let core = from; core <= (to === undefined ? from : to); ++core) {
      cores.push(core);
    }
  }
  return cores;
}

// Confines this process and every thread of it to cores; what it starts from then on inherits
// the mask.
function confineTo(cores) {
  execFileSync('taskset', ['-a', '-pc', cores.join(','), String(process.pid)], { stdio: 'ignore' });
}

// Starts count processes that spin on a core each; resolves nothing; stop() ends them.
function startBusy(count) {
  const busy = [];
  for (let i = 0; i < count; ++i) {
    busy.push(spawn('sh', ['-c', 'while :; do :; done'], { stdio: 'ignore' }));
  }
  return { stop: () => busy.forEach((child) => child.kill('SIGKILL')) };
}

// The first recorded frame with a sample beyond the tolerance; null for none.
function firstSound(samples) {
  for (let at = 0; at * channels < samples.length; ++at) {
    if (Math.abs(samples[at * channels]) > sampleTolerance ||
        Math.abs(samples[at * channels + 1]) > sampleTolerance) {
      return at;
    }
  }
  return null;
}

// The gaps in spanSeconds of recorded music from recorded frame `from` on: { gaps, silenceMs,
// longestMs, inFirstSeconds (the gaps that begin within startSeconds of `from`) }, or null where
// the recording does not reach that far.
function gapsOf(samples, from) {
  const to = from === null ? null : from + spanSeconds * rateHz;
  if (to === null || to * channels > samples.length) {
    return null;
  }
  const runs = silentRuns(samples, from, to, leastGapFrames);
  const ms = (frames) => Math.round((frames * 1000) / rateHz);
  return { gaps: runs.length, silenceMs: ms(runs.reduce((sum, [, n]) => sum + n, 0)),
    longestMs: ms(Math.max(0, ...runs.map(([, n]) => n))),
    inFirstSeconds: runs.filter(([at]) => at < from + startSeconds * rateHz).length };
}

// Waits until recording has heard something, within startTimeoutMs.
async function untilHeard(recording, what) {
  for (const deadline = Date.now() + startTimeoutMs; recording.firstSoundMs() === null;) {
    assert.ok(Date.now() < deadline, `${what}: nothing was heard`);
    await wait(100);
  }
}

// The show and the element side by side, from the same click on: first the machine as it is,
// then busyCount busy processes beside them. Each phase is spanSeconds of music looked at and M
// tapped after it. Resolves to the recordings (the recorders on recorderCores), the show's clock
// on the test's, and for each phase { name, busy, fromMs (the test's clock; null: from each
// recording's first sound), keyAt (the page's performance time), frameMs (the show's median
// frame then), load (the machine's one-minute load average) }, with the page's output and its
// errors.
async function playSideBySide(busyCount, recorderCores) {
  return withSoundServer('lanternfall-gaps-show-', (showSound) =>
    withBrowser({ server: { headScript: probeScript }, browser: { audio: true } },
      async ({ open: openShow }) => {
        const { page: show, errors } = await openShow('/');
        await show.waitForSelector('dialog.lf-box[open]', { timeout: startTimeoutMs });
        return withSoundServer('lanternfall-gaps-element-', (elementSound) =>
          withBrowser({ server: { mounts: { '/': siteDir, '/probe/': pagesDir } },
            browser: { audio: true } }, async ({ open: openElement }) => {
            const { page: element } = await openElement(`/probe/track_element.html?src=${trackPath}`);
            const showClock = await pageClock(show);
            const showRecording = startRecording(showSound.env, null, recorderCores);
            const elementRecording = startRecording(elementSound.env, null, recorderCores);
            let busy = null;
            let recorded = false;
            try {
              await show.click(`dialog.lf-box[open] button[data-answer="${idNo}"]`);
              await element.click('#play');
              await element.waitForFunction(() => window.lfPlayed !== undefined,
                { timeout: startTimeoutMs });
              assert.equal(await element.evaluate(() => window.lfPlayed), true);
              await untilHeard(showRecording, 'the show');
              await untilHeard(elementRecording, 'the element');
              const now = () => performance.timeOrigin + performance.now();
              const phases = [];
              let fromMs = Math.max(showRecording.firstSoundMs(), elementRecording.firstSoundMs());
              for (const [name, count] of [['idle', 0], ['loaded', busyCount]]) {
                if (count > 0) {
                  busy = startBusy(count);
                  await wait(busySettleMs);
                  fromMs = now();
                }
                await wait(fromMs + spanSeconds * 1000 + 500 - now());
                // M held as a person taps it, or over two frames where the show draws slower
                // than that: a key let go within one turn of the loop is not seen.
                const frameMs = await show.evaluate(() => {
                  const times = window.__lfFrameTimes.slice(-40);
                  const gaps = times.slice(1).map((at, i) => at - times[i]).sort((a, b) => a - b);
                  return gaps[Math.floor(gaps.length / 2)] || 0;
                });
                await tapKey(show, 'm', Math.max(keyHoldMs, 2 * frameMs));
                await wait(afterTapMs);
                const keyAt = await show.evaluate(() => window.__lfKeys.at(-1));
                phases.push({ name, busy: count, fromMs: count > 0 ? fromMs : null, keyAt,
                  keys: await show.evaluate(() => window.__lfKeys.length), frameMs,
                  load: os.loadavg()[0] });
              }
              const output = await show.evaluate(() => {
                const output = window.Module.soundOutput;
                const context = output && output.context;
                return output && { underruns: output.underruns, frames: output.underrunFrames,
                  baseLatencyMs: Math.round((context.baseLatency || 0) * 1000),
                  timing: output.timingSource };
              });
              const showRecorded = await showRecording.stop();
              const elementRecorded = await elementRecording.stop();
              recorded = true;
              return { show: showRecorded, element: elementRecorded, showClock, phases, output,
                errors: [...errors] };
            } finally {
              if (busy !== null) {
                busy.stop();
              }
              if (!recorded) {
                await showRecording.stop();
                await elementRecording.stop();
              }
            }
          }));
      }));
}

// A silence of the element's this long (ms) shows a starved sound path, not the page's.
const starvedSilenceMs = 1000;

test(`the show's music in ${engine} against its own <audio> element, idle and loaded`,
  async (t) => {
    const allowed = allowedCores();
    const cores = allowed.slice(-Math.min(loadCoreCount, allowed.length));
    confineTo(cores);
    const track = referenceTrack();
    const run = await playSideBySide(busyPerCore * cores.length, allowed);
    // Recorded frame of a time on the test's clock, in either recording.
    const frameOf = ({ arrivals }, ms) =>
      Math.round(((ms - recordingStartMs(arrivals)) * rateHz) / 1000);
    for (const phase of run.phases) {
      const where = `${engine}, ${phase.name} (${phase.busy} busy processes on cores ` +
        `${cores.join(',')}, load ${phase.load.toFixed(1)}, a frame every ` +
        `${phase.frameMs.toFixed(1)} ms)`;
      const [page, element] = [run.show, run.element].map((recorded) => gapsOf(recorded.samples,
        phase.fromMs === null ? firstSound(recorded.samples) : frameOf(recorded, phase.fromMs)));
      // The browser's own player silent for a whole second at once: the machine starves the
      // sound path itself, beyond anything the page does.
      const starved = element !== null && element.longestMs >= starvedSilenceMs;
      await t.test(`${phase.name}: the page's gaps against the element's`, (st) => {
        st.diagnostic(`${where}: over ${spanSeconds} s, the page ${JSON.stringify(page)}, the ` +
          `element ${JSON.stringify(element)}; the page's output ${JSON.stringify(run.output)}`);
        assert.ok(page !== null && element !== null, 'both recordings reach the span');
        // Starved, the two counts say no more than that: reported as such, with the figures,
        // rather than judged.
        if (starved && page.gaps > element.gaps + gapsAllowance) {
          st.todo(`the element itself fell silent for ${element.longestMs} ms at once: the ` +
            `machine starves the sound path (the page ${page.gaps} gaps, the element ` +
            `${element.gaps})`);
        }
        if (ownBuffers.includes(engine) && page.gaps > element.gaps + gapsAllowance) {
          st.todo(`${engine} keeps its own output buffers: the page ${page.gaps} gaps, the ` +
            `element ${element.gaps}`);
        }
        assert.ok(page.gaps <= element.gaps + gapsAllowance,
          `the page ${page.gaps} gaps, the element ${element.gaps}`);
      });
      await t.test(`${phase.name}: a tap of M heard within ${seekHeardLimitMs} ms`, (st) => {
        assert.equal(phase.keys, run.phases.indexOf(phase) + 1, 'the page saw the key');
        if (starved) {
          st.todo(`the element itself fell silent for ${element.longestMs} ms at once: the ` +
            'machine starves the sound path, where the seek may not be heard at all');
        }
        const keyFrame = frameOf(run.show, run.showClock(phase.keyAt));
        const heard = jumpHeardAt(run.show.samples, track, keyFrame - rateHz / 4,
          Math.round((seekStepMs * rateHz) / 2000), sampleTolerance,
          keyFrame + Math.round((afterTapMs * rateHz) / 1000));
        assert.notEqual(heard, null, 'the seek was heard');
        const heardMs = ((heard - keyFrame) * 1000) / rateHz;
        st.diagnostic(`${where}: the seek heard ${heardMs.toFixed(0)} ms after the key`);
        if (phase.frameMs > 1000 / seekLeastFps) {
          st.todo(`a frame every ${phase.frameMs.toFixed(1)} ms, fewer than ${seekLeastFps} a ` +
            'second: the seek of so slow a page is not yet heard within the bound');
        }
        assert.ok(heardMs >= 0 && heardMs <= seekHeardLimitMs, `heard ${heardMs.toFixed(0)} ms after`);
      });
    }
    await t.test('no error in the page', () => {
      assert.deepEqual(run.errors, []);
    });
  });
