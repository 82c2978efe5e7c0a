// Measures the page's frame in headless Chromium (WebGL on SwiftShader): the CPU that one frame
// of show time 30,001 ms (the ribbons' heaviest) takes on the page's thread, in the wasm and
// the GL subset's WebGL calls; the same frame waited for to its end (a read of one pixel, since
// the browser's glFinish does not wait for the GPU process); and the frame rate of the heaviest
// section (30,001 to 35,000 ms) drawn on the page's animation frames, measured first, before
// any other frame is queued.
// Prints the figures; tests nothing. Needs the web build (scripts/build-web.sh) and tests/web's
// driver (npm ci there). Usage: node bench/web/frame_bench.js [FRAMES] [SECONDS]
'use strict';

const path = require('node:path');
const os = require('node:os');
const { siteDir, testPagesDir, withBrowser } = require('../../tests/web/harness');

const heavyMs = 30001;
const sectionEndMs = 35000;
const warmUpFrames = 20;
const frames = Number(process.argv[2] || 200);
const seconds = Number(process.argv[3] || 10);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const mounts = { '/': siteDir, '/tests/data/': path.join(siteDir, 'data'), '/tests/': testPagesDir };
  await withBrowser({ server: { mounts } }, async ({ open }) => {
    const { page } = await open('/tests/frames.html', { viewport: { width: 800, height: 600 } });
    await page.waitForFunction(() => window.Module && window.Module.calledRun === true);
    const rate = await page.evaluate((from, to, duration) => new Promise((resolve) => {
      const m = window.Module;
      let drawn = 0;
      let first = null;
      function step(now) {
        if (first === null) {
          first = now;
        }
        const elapsed = now - first;
        m._renderShowFrameForPage(Math.floor(from + (elapsed % (to - from))));
        ++drawn;
        if (elapsed < duration * 1000) {
          requestAnimationFrame(step);
        } else {
          resolve({ drawn, elapsedMs: elapsed });
        }
      }
      requestAnimationFrame(step);
    }), heavyMs, sectionEndMs, seconds);
    const perFrame = await page.evaluate((ms, warmUp, count) => {
      const m = window.Module;
      const gl = m.canvas.getContext('webgl');
      const pixel = new Uint8Array(4);
      const submit = [];
      const whole = [];
      for (let i = 0; i < warmUp + count; ++i) {
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        const start = performance.now();
        m._renderShowFrameForPage(ms);
        const drawn = performance.now();
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        const finished = performance.now();
        if (i >= warmUp) {
          submit.push(drawn - start);
          whole.push(finished - start);
        }
      }
      return { submit, whole };
    }, heavyMs, warmUpFrames, frames);
    const load = os.loadavg()[0].toFixed(2);
    console.log(`frame at ${heavyMs} ms, median of ${frames} (load average ${load}):`);
    console.log(`  page thread CPU (wasm + WebGL calls): ${median(perFrame.submit).toFixed(2)} ms`);
    console.log(`  drawn to its end (read of one pixel): ${median(perFrame.whole).toFixed(2)} ms`);
    console.log(`heaviest section (${heavyMs} to ${sectionEndMs} ms) on animation frames: ` +
      `${(rate.drawn * 1000 / rate.elapsedMs).toFixed(1)} fps (${rate.drawn} frames in ` +
      `${(rate.elapsedMs / 1000).toFixed(1)} s)`);
  });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
