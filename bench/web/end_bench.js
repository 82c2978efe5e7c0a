// Measures where the music heard stops at the show's natural end, in the engine of the run
// (LANTERNFALL_ENGINE: headless Chromium by default) on a PulseAudio server of its own whose
// null sink's monitor is recorded: the show's page answered No, M held until the music heard is
// past seekUntilS, then the show let run to its end (98 s on its clock); the recording's last
// sound is found in the track, sample for sample. Prints the track time of the last sound heard
// (the show's clock ends at 98.000 s); tests nothing. Needs the web build (scripts/build-web.sh,
// or LANTERNFALL_WEB_BUILD for another tree), tests/web's driver (npm ci there), pulseaudio, parec
// and ffmpeg. Usage: node bench/web/end_bench.js
'use strict';

const os = require('node:os');
const path = require('node:path');

const web = path.resolve(__dirname, '../../tests/web');
const { withBrowser } = require(path.join(web, 'harness'));
const { rateHz, channels, wait, withSoundServer, startRecording, referenceTrack, matchesTrack } =
  require(path.join(web, 'sound_server'));
const { idNo } = require(path.join(web, 'page_facts'));

// M is let go once the music heard is past this track time (s).
const seekUntilS = 86;
// Frames matched to place a stretch of the recording in the track, and the samples' tolerance
// (the page's 16-bit mix through the engine's float output and back).
const matchFrames = 1024;
const sampleTolerance = 2;
// The last sound is placed from this many frames before it.
const lastLead = 4096;
// Recorded pieces looked at while M is held, and how often (ms).
const recentPieces = 20;
const lookEveryMs = 500;
const stepTimeoutMs = 120000;

// The track frame at which recorded frame `at` is heard, searched over the whole track.
function placeInTrack(samples, at, track) {
  for (let frame = 0; (frame + matchFrames) * channels <= track.length; ++frame) {
    if (matchesTrack(samples, at, track, frame, matchFrames, sampleTolerance)) {
      return frame;
    }
  }
  return null;
}

function samplesOf(buffer) {
  const whole = buffer.length - (buffer.length % (2 * channels));
  return new Int16Array(buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + whole));
}

async function main() {
  const track = referenceTrack();
  await withSoundServer('lanternfall-end-bench-', async (sound) => {
    await withBrowser({ browser: { audio: true } }, async ({ open }) => {
      const { page } = await open('/');
      await page.waitForSelector('dialog.lf-box[open]', { timeout: stepTimeoutMs });
      const pieces = [];
      const recording = startRecording(sound.env, (piece) => pieces.push(piece));
      await page.click(`dialog.lf-box[open] button[data-answer="${idNo}"]`);
      while (recording.firstSoundMs() === null) {
        await wait(50);
      }
      await page.keyboard.down('m');
      for (;;) {
        await wait(lookEveryMs);
        const recent = samplesOf(Buffer.concat(pieces.slice(-recentPieces)));
        const at = recent.length / channels - matchFrames - 1;
        const frame = at > 0 ? placeInTrack(recent, at, track) : null;
        if (frame !== null && frame / rateHz > seekUntilS) {
          break;
        }
      }
      await page.keyboard.up('m');
      await page.waitForFunction(() => {
        const notice = document.getElementById('lf-ended');
        return notice !== null && !notice.hidden;
      }, { timeout: stepTimeoutMs });
      await wait(1000);
      const { samples } = await recording.stop();
      let last = samples.length / channels - 1;
      while (last > 0 && samples[channels * last] === 0 && samples[channels * last + 1] === 0) {
        --last;
      }
      const frame = placeInTrack(samples, last - lastLead, track);
      console.log(`the last sound heard: ${frame === null ? 'not found in the track'
        : `track time ${((frame + lastLead) / rateHz).toFixed(3)} s`} (load ` +
        `${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores)`);
    });
  });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
