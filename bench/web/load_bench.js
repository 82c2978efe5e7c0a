// Measures the show's page as a viewer meets it, in the engine of the run (LANTERNFALL_ENGINE:
// headless Chromium by default, firefox or webkit with a window) on a PulseAudio server of
// its own with a null sink whose monitor is recorded: the time from navigation to the start
// question, and from the click on No (given as soon as the question is there) to the first
// sound of the track heard, and of that the decode music start waits for (the first call of
// the page's MP3 decoder: the whole track, or its first piece). The link is the loopback's, or
// with --throttle Chromium's network emulation at 2 Mbit/s. Prints each run and the
// medians; tests nothing. Needs the web build (scripts/build-web.sh, or LANTERNFALL_WEB_BUILD for another
// tree), tests/web's driver (npm ci there), pulseaudio, parec and ffmpeg.
// Usage: node bench/web/load_bench.js [--throttle] [RUNS]
'use strict';

const { execFileSync, spawn } = require('node:child_process');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { engine, withBrowser } = require('../../tests/web/harness');
const { withSoundServer, pageAheadMs } = require('../../tests/web/sound_server');
const { mixingRateHz, trackFile: trackName } = require('../../tests/support/names');
const { idNo } = require('../../tests/web/page_facts');

const rateHz = mixingRateHz;
const channels = 2;
const throttle = process.argv.includes('--throttle');
const runs = Number(process.argv.filter((a) => !a.startsWith('--'))[2] || 3);
const linkBytesPerSecond = 2e6 / 8;
const linkLatencyMs = 20;
// A sample counts as sound from this level on (of 32768).
const soundLevel = 64;
const soundTimeoutMs = 90000;
const trackFile = path.resolve(__dirname, '../../data', trackName);

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The first frame of 16-bit stereo samples at or above soundLevel, or -1.
function firstSound(samples) {
  for (let i = 0; i < samples.length; ++i) {
    if (Math.abs(samples[i]) >= soundLevel) {
      return Math.floor(i / channels);
    }
  }
  return -1;
}

function trackFirstSoundFrame() {
  const bytes = execFileSync('ffmpeg', ['-v', 'error', '-i', trackFile, '-f', 's16le', '-ac',
    String(channels), '-ar', String(rateHz), '-t', '10', '-'], { maxBuffer: 64 * 1024 * 1024 });
  return firstSound(new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2));
}

// Records the monitor; sound() resolves to the test-clock time (epoch ms) of the first frame
// at soundLevel, once one has come.
function startRecording(env) {
  const recorder = spawn('parec', ['-d', 'null.monitor', '--raw', '--format=s16le',
    `--rate=${rateHz}`, `--channels=${channels}`, '--latency-msec=5'],
  { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let frames = 0;
  let startMs = Infinity;
  let soundFrame = null;
  recorder.stdout.on('data', (chunk) => {
    const now = performance.timeOrigin + performance.now();
    const samples = new Int16Array(chunk.buffer.slice(chunk.byteOffset,
      chunk.byteOffset + (chunk.length & ~3)));
    const before = frames;
    frames += samples.length / channels;
    // Frame 0's time: the earliest arrival less the frames it held.
    startMs = Math.min(startMs, now - (frames * 1000) / rateHz);
    const at = firstSound(samples);
    if (soundFrame === null && at >= 0) {
      soundFrame = before + at;
    }
  });
  return {
    soundFrameMs: () => (soundFrame === null ? null : startMs + (soundFrame * 1000) / rateHz),
    stop: () => new Promise((done) => { recorder.once('exit', done); recorder.kill(); }),
  };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Put in the page before the program: the question's arrival (ms since navigation), the
// click's time (epoch ms) and each decode of the page's MP3 decoder ([start, end] in ms since
// navigation).
function measureScript() {
  window.lfMeasure = { questionMs: null, clickAt: null, decodes: [] };
  const decode = BaseAudioContext.prototype.decodeAudioData;
  BaseAudioContext.prototype.decodeAudioData = function (...args) {
    const record = [performance.now(), null];
    window.lfMeasure.decodes.push(record);
    const result = decode.apply(this, args);
    result.then(() => { record[1] = performance.now(); }, () => {});
    return result;
  };
  new MutationObserver(() => {
    if (window.lfMeasure.questionMs === null && document.querySelector('dialog.lf-box[open]')) {
      window.lfMeasure.questionMs = performance.now();
    }
  }).observe(document, { childList: true, subtree: true, attributes: true });
  document.addEventListener('click', () => {
    window.lfMeasure.clickAt = performance.timeOrigin + performance.now();
  }, true);
}

async function measureOnce(sound, leadFrames) {
  const headScript = `(${measureScript})();`;
  return withBrowser({ server: { headScript }, browser: { audio: true } }, async ({ server, browser }) => {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720 });
    if (throttle) {
      await page.emulateNetworkConditions({ download: linkBytesPerSecond,
        upload: linkBytesPerSecond, latency: linkLatencyMs });
    }
    const recording = startRecording(sound.env);
    try {
      await page.goto(server.origin + '/', { waitUntil: 'domcontentloaded' });
      await page.waitForSelector('dialog.lf-box[open]', { timeout: soundTimeoutMs });
      await page.click(`dialog.lf-box[open] button[data-answer="${idNo}"]`);
      const deadline = Date.now() + soundTimeoutMs;
      while (recording.soundFrameMs() === null && Date.now() < deadline) {
        await wait(50);
      }
      const { questionMs, clickAt, decodes } = await page.evaluate(() => window.lfMeasure);
      // The page's epoch clock against the test's.
      const offset = await pageAheadMs(page);
      const heardMs = recording.soundFrameMs();
      const frameZeroMs = heardMs === null ? null : heardMs - (leadFrames * 1000) / rateHz;
      return { questionMs, soundMs: frameZeroMs === null ? null : frameZeroMs - (clickAt - offset),
        firstDecodeMs: decodes.length && decodes[0][1] !== null ? decodes[0][1] - decodes[0][0] : null };
    } finally {
      await recording.stop();
    }
  });
}

async function main() {
  if (throttle && engine !== 'chromium') {
    throw new Error('--throttle needs Chromium\'s network emulation');
  }
  await withSoundServer('lanternfall-load-', async (sound) => {
    const leadFrames = trackFirstSoundFrame();
    const results = [];
    for (let i = 0; i < runs; ++i) {
      const result = await measureOnce(sound, leadFrames);
      results.push(result);
      console.log(`run ${i + 1}: navigation to question ${result.questionMs.toFixed(0)} ms, ` +
        `click to first sound ${result.soundMs === null ? 'none' : result.soundMs.toFixed(0) + ' ms'}` +
        `, of it the decode music start waits for ${result.firstDecodeMs === null ? 'none'
          : result.firstDecodeMs.toFixed(0) + ' ms'}`);
    }
    const heard = results.filter((r) => r.soundMs !== null).map((r) => r.soundMs);
    console.log(`${engine}, ${throttle ? '2 Mbit/s' : 'loopback'}, median of ${runs}: navigation to question ` +
      `${median(results.map((r) => r.questionMs)).toFixed(0)} ms, click to first sound ` +
      `${heard.length ? median(heard).toFixed(0) + ' ms' : 'none'}, the decode music start waits ` +
      `for ${median(results.map((r) => r.firstDecodeMs ?? Infinity)).toFixed(0)} ms`);
  });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
