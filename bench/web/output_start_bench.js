// Measures how an engine's audio output starts, with no show in the page: its context time
// against performance.now() from the click on, the stands (the context time standing 60 ms and
// more) with how far it moved when it went on, and which context frames the recorded null sink
// heard (runs of consecutive frames; frames rendered late and dropped by the sink are missing),
// once the worklet is connected idleMs after the context starts, optionally with pieces of the
// track decoded 1.5 s after that. Prints one line a run; tests nothing. Needs tests/web's driver
// (npm ci there), the web build's data (scripts/build-web.sh), pulseaudio and parec.
// Usage: LANTERNFALL_ENGINE=webkit node bench/web/output_start_bench.js [RUNS] [IDLE_MS] [PIECES]
'use strict';

const path = require('node:path');
const { siteDir, withBrowser } = require('../../tests/web/harness');
const { withSoundServer, startRecording } = require('../../tests/web/sound_server');
const { trackFile } = require('../../tests/support/names');

const runs = Number(process.argv[2] || 5);
const idleMs = Number(process.argv[3] || 0);
const pieces = Number(process.argv[4] || 0);
const doneTimeoutMs = 60000;
// A stand: the context time unmoved for longer than this (ms).
const standMs = 60;

// The stands in [performance time, context time] samples: { atMs (since the first sample),
// heldMs, movedMs (how far the context time moved at the next sample) }.
function stands(samples) {
  const found = [];
  let from = 0;
  for (let i = 1; i < samples.length; ++i) {
    if (samples[i][1] !== samples[from][1]) {
      const held = samples[i - 1][0] - samples[from][0];
      if (held > standMs) {
        found.push({ atMs: Math.round(samples[from][0] - samples[0][0]), heldMs: Math.round(held),
          movedMs: Math.round((samples[i][1] - samples[from][1]) * 1000) });
      }
      from = i;
    }
  }
  return found;
}

// The context frames heard, as [first, last] runs of consecutive frames, from the counting
// worklet's recording (interleaved 16-bit; silence skipped).
function heardRuns(samples) {
  const found = [];
  let last = null;
  for (let i = 0; i < samples.length / 2; ++i) {
    const left = samples[2 * i];
    const right = samples[2 * i + 1];
    if (left === 0 && right === 0) {
      continue;
    }
    const frame = ((left + 32768) % 32768) + Math.round(right / 128) * 32768;
    if (last === null || Math.abs(frame - last - 1) > 2) {
      found.push([frame, frame]);
    }
    found[found.length - 1][1] = frame;
    last = frame;
  }
  return found;
}

async function main() {
  const mounts = { '/': path.join(__dirname, 'pages'), '/data': path.join(siteDir, 'data') };
  const options = encodeURIComponent(JSON.stringify({ idleMs, pieces, track: `data/${trackFile}` }));
  await withSoundServer('lanternfall-output-start-', async (sound) => {
    for (let run = 1; run <= runs; ++run) {
      await withBrowser({ server: { mounts }, browser: { audio: true } }, async ({ open }) => {
        const { page } = await open(`/output_start.html#${options}`);
        const recording = startRecording(sound.env);
        let seen;
        let recorded;
        try {
          await page.click('#go');
          await page.waitForFunction(() => window.outputStart.done, { timeout: doneTimeoutMs });
          seen = await page.evaluate(() => window.outputStart);
        } finally {
          recorded = await recording.stop();
        }
        const first = seen.samples.length ? seen.samples[0][0] : 0;
        console.log(`run ${run}: ${seen.error ? `error ${seen.error}; ` : ''}connected at ` +
          `${Math.round(seen.connectMs - first)} ms; stands ${JSON.stringify(stands(seen.samples))}` +
          `; decodes ${JSON.stringify(seen.decodes.map(([a, b]) => [Math.round(a - first),
            Math.round(b - a)]))}; frames heard ${JSON.stringify(heardRuns(recorded.samples).slice(0, 6))}`);
      });
    }
  });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
