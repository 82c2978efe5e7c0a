// The page's frames against the offline renderer's: the show drawn in the browser over the GL
// subset on a still clock, and by lanternfall-render natively, at fixed show times; the pictures
// compared with the page's bounds (pictures.js).
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { siteDir, testPagesDir, withBrowser, programStarted } = require('./harness');
const { comparePictures, readPngRgb } = require('./pictures');

const renderer = process.env.LANTERNFALL_RENDERER;
const dataDir = path.resolve(__dirname, '../../data');
const width = 800;
const height = 600;
const startTimeoutMs = 60000;
// The steps of 1/255 that the rasterizers' rounding alone accounts for.
const roundingSteps = 1;

// The show times compared.
const frames = [
  { ms: 30001, what: 'the heaviest frame' },
  { ms: 10000, what: 'card 0 at full alpha over the ribbons' },
  { ms: 22500, what: 'ribbons, card 1 at half alpha and the letterbox' },
  { ms: 96000, what: 'after the ribbons have ended' },
];

// The renderer's frame of show time ms, drawn from the pictures in data.
function nativeFrame(directory, ms, data) {
  const file = path.join(directory, `${ms}.png`);
  execFileSync(renderer, ['--at', String(ms), '--size', `${width}x${height}`, '--data', data,
    '--png', file], { stdio: ['ignore', 'ignore', 'inherit'] });
  const picture = readPngRgb(file);
  assert.equal(picture.width, width);
  assert.equal(picture.height, height);
  return picture.rgb;
}

// The frame of show time ms in the page: { result, rgb (top row first) }.
async function pageFrame(page, ms) {
  const frame = await page.evaluate((time, w, h) => {
    const m = window.Module;
    const rgba = m._malloc(w * h * 4);
    const result = m._drawShowFrameForPage(time, rgba);
    const pixels = m.HEAPU8.subarray(rgba, rgba + w * h * 4);
    const rows = [];
    for (let y = h - 1; y >= 0; --y) {
      let row = '';
      for (let x = 0; x < w; ++x) {
        const at = (y * w + x) * 4;
        row += String.fromCharCode(pixels[at], pixels[at + 1], pixels[at + 2]);
      }
      rows.push(row);
    }
    m._free(rgba);
    return { result, rgb: btoa(rows.join('')) };
  }, ms, width, height);
  return { result: frame.result, rgb: Buffer.from(frame.rgb, 'base64') };
}

test('the page draws the frames of the offline renderer', async (t) => {
  assert.ok(renderer, 'LANTERNFALL_RENDERER names lanternfall-render');
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'lanternfall-frames-'));
  const mounts = { '/': siteDir, '/tests/data/': path.join(siteDir, 'data'), '/tests/': testPagesDir };
  try {
    await withBrowser({ server: { mounts } }, async ({ open }) => {
      const { page, errors } = await open('/tests/frames.html', { viewport: { width, height } });
      await programStarted(page, startTimeoutMs);
      // A page whose picture loader refuses every picture shows the cards as white squares,
      // as the renderer does without the pictures: then both draw without them. A loader that
      // loads some pictures and not others is a fault of its own.
      const textures = await page.evaluate(
        () => [0, 1, 2, 3].map((i) => window.Module._cardTextureForPage(i)));
      const withPictures = textures.every((name) => name !== 0);
      assert.ok(withPictures || textures.every((name) => name === 0),
        `card textures ${textures}: some pictures loaded, some not`);
      const data = withPictures ? dataDir : fs.mkdtempSync(path.join(directory, 'no-pictures-'));
      t.diagnostic(withPictures ? 'cards with their pictures'
        : 'cards without pictures: the page\'s loader refuses them');
      for (const frame of frames) {
        await t.test(`${frame.ms} ms: ${frame.what}`, async (st) => {
          const expected = nativeFrame(directory, frame.ms, data);
          const actual = await pageFrame(page, frame.ms);
          assert.equal(actual.result, 1, 'the show goes on');
          // The two rasterizers round a filtered texel and a blended colour to 8 bits at
          // points of their own: a pixel one step off is that rounding, as in the GL case
          // table, and a pixel differs where a channel is more than one step off.
          const difference = comparePictures(actual.rgb, expected, width, height,
            { pixelTolerance: roundingSteps });
          const atAll = comparePictures(actual.rgb, expected, width, height);
          st.diagnostic(`mean difference ${difference.mean.toFixed(4)} / 255, ` +
            `${(100 * difference.differingFraction).toFixed(3)} % of the pixels differ by ` +
            `more than ${roundingSteps} (${(100 * atAll.differingFraction).toFixed(3)} % at ` +
            `all), largest ${difference.largest}`);
          assert.ok(difference.passes, JSON.stringify(difference));
        });
      }
      assert.deepEqual(errors, []);
    });
  } finally {
    fs.rmSync(directory, { recursive: true, force: true });
  }
});
