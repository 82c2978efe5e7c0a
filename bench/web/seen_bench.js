// Measures when a page's WebGL frame is seen in headless Chromium (WebGL on SwiftShader): a page
// of its own clears its canvas in each animation frame to a colour that names the frame, and
// Chromium's screencast hands over the pictures its compositor made, each with the compositor's
// time stamp; each picture's colour names the frame it shows. Prints the page's frame period
// and, over the pictures, the median, 5th and 95th percentiles of the time from the frame's
// animation frame to its picture, from its hand-over (the end of its drawing) to its picture,
// of its drawing, and from the next animation frame to its picture. With FPS, the page's thread
// is kept busy in each frame as tests/web/slow_page.js keeps it. Tests nothing. Needs tests/web's
// driver (npm ci there) and ffmpeg. Usage: [FPS=8] node bench/web/seen_bench.js [SECONDS]
'use strict';

const { execFileSync } = require('node:child_process');
const path = require('node:path');

const web = path.resolve(__dirname, '../../tests/web');
const { withBrowser, startScreencast } = require(path.join(web, 'harness'));
const { slowFrameScript } = require(path.join(web, 'slow_page'));

const fps = process.env.FPS ? Number(process.env.FPS) : null;
const seconds = Number(process.argv[2] || 4);
// The page settles this long before its pictures are taken (ms).
const settleMs = 3000;
// A frame's number in its colour: four bits in each of red, green and blue, each step 16 levels.
const levelStep = 16;
const frameNumbers = 4096;

const page = `<!doctype html><body style="margin:0;background:#000">
<canvas id="c" width="800" height="600"></canvas><script>
${fps === null ? '' : slowFrameScript(fps)}
const gl = document.getElementById('c').getContext('webgl', { antialias: false, alpha: false });
window.lfFrames = [];
let n = 0;
(async () => {
  for (;;) {
    const frameMs = await new Promise((resolve) => requestAnimationFrame(resolve));
    n = (n + 1) % ${frameNumbers};
    gl.clearColor((n & 15) * ${levelStep} / 255, ((n >> 4) & 15) * ${levelStep} / 255,
      ((n >> 8) & 15) * ${levelStep} / 255, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    window.lfFrames.push([n, frameMs, performance.now()]);
  }
})();
</script>`;

function spread(values) {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
  return `median ${at(0.5).toFixed(1)} ms, 5th ${at(0.05).toFixed(1)}, 95th ${at(0.95).toFixed(1)}`;
}

async function main() {
  await withBrowser({}, async ({ browser }) => {
    const tab = await browser.newPage();
    await tab.setViewport({ width: 1024, height: 768 });
    await tab.goto(`data:text/html;base64,${Buffer.from(page).toString('base64')}`);
    await new Promise((resolve) => setTimeout(resolve, settleMs));
    const origin = await tab.evaluate(() => performance.timeOrigin);
    const screencast = await startScreencast(tab);
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const shots = await screencast.stop();
    const frames = await tab.evaluate(() => window.lfFrames);
    const index = new Map(frames.map((frame, i) => [frame[0], i]));
    const seen = [];
    let last = -1;
    for (const shot of shots) {
      const rgb = execFileSync('ffmpeg', ['-v', 'error', '-i', '-', '-vf', 'crop=4:4:4:4',
        '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { input: shot.png });
      const n = Math.round(rgb[0] / levelStep) + 16 * Math.round(rgb[1] / levelStep) +
        256 * Math.round(rgb[2] / levelStep);
      const i = index.get(n);
      if (n === last || i === undefined) {
        continue;
      }
      last = n;
      const [, frameMs, handedMs] = frames[i];
      const atMs = shot.atMs - origin;
      seen.push({ fromFrame: atMs - frameMs, fromHandOver: atMs - handedMs,
        drawing: handedMs - frameMs, fromNext: i + 1 < frames.length ? atMs - frames[i + 1][1] : NaN });
    }
    const intervals = frames.slice(1).map((frame, i) => frame[1] - frames[i][1]);
    console.log(`${fps === null ? 'the page\'s own rate' : `slowed to ${fps} fps`}: ` +
      `${frames.length} frames, period ${spread(intervals)}; ${seen.length} pictures seen`);
    console.log(`  animation frame to picture: ${spread(seen.map((s) => s.fromFrame))}`);
    console.log(`  hand-over to picture: ${spread(seen.map((s) => s.fromHandOver))}`);
    console.log(`  drawing: ${spread(seen.map((s) => s.drawing))}`);
    console.log(`  next animation frame to picture: ${spread(seen.map((s) => s.fromNext))}`);
  });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
