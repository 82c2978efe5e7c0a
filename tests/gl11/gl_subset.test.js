// The GL subset against a desktop GL: every case of the GL cases' table drawn natively on the
// headless context (llvmpipe) and in the browser over WebGL (SwiftShader), in this one run;
// pictures, GL errors and matrices compared.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { siteDir, testPagesDir, withBrowser } = require('../web/harness');
const { comparePictures } = require('../web/pictures');

const width = 160;
const height = 120;
const nativeProgram = process.env.LANTERNFALL_GL_CASES_NATIVE;
const startTimeoutMs = 60000;
// Matrices: the same single-precision arithmetic on both sides, up to the last bits of a sine.
const matrixTolerance = 1e-6;
// Colours interpolated across a primitive or blended are rounded to 8 bits by each rasterizer
// in its own way: one step apart is the same colour.
const pixelTolerance = 1;

// Draws every case natively: [{ rgb, error, modelView, projection }].
function nativeCases() {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'lanternfall-gl-cases-'));
  try {
    execFileSync(nativeProgram, [directory], { stdio: ['ignore', 'inherit', 'inherit'] });
    const lines = fs.readFileSync(path.join(directory, 'state.txt'), 'utf8').trim().split('\n');
    return lines.map((line) => {
      const fields = line.split(' ').map(Number);
      const index = fields[0];
      return {
        rgb: fs.readFileSync(path.join(directory, `${index}.rgb`)),
        error: fields[1],
        modelView: fields.slice(2, 18),
        projection: fields.slice(18, 34),
      };
    });
  } finally {
    fs.rmSync(directory, { recursive: true, force: true });
  }
}

// Draws every case in the page: [{ name, rgb (top row first), error, modelView, projection }].
async function browserCases(page) {
  await page.waitForFunction(() => window.Module && window.Module.calledRun === true,
    { timeout: startTimeoutMs });
  const cases = await page.evaluate((w, h) => {
    const m = window.Module;
    const rgba = m._malloc(w * h * 4);
    const state = m._malloc(4 * 33);
    const out = [];
    for (let index = 0; index < m._glCaseCountForPage(); ++index) {
      if (!m._drawGlCaseForPage(index, rgba, state)) {
        return null;
      }
      const pixels = m.HEAPU8.subarray(rgba, rgba + w * h * 4);
      let rgb = '';
      for (let y = h - 1; y >= 0; --y) {
        for (let x = 0; x < w; ++x) {
          const at = (y * w + x) * 4;
          rgb += String.fromCharCode(pixels[at], pixels[at + 1], pixels[at + 2]);
        }
      }
      const floats = Array.from(m.HEAPF32.subarray(state / 4 + 1, state / 4 + 33));
      out.push({
        name: m.UTF8ToString(m._glCaseNameForPage(index)),
        rgb: btoa(rgb),
        error: m.HEAPU32[state / 4],
        modelView: floats.slice(0, 16),
        projection: floats.slice(16, 32),
      });
    }
    m._free(rgba);
    m._free(state);
    return out;
  }, width, height);
  assert.notEqual(cases, null, 'the page has a WebGL context');
  return cases.map((c) => ({ ...c, rgb: Buffer.from(c.rgb, 'base64') }));
}

function assertMatrixClose(actual, expected, what) {
  for (let i = 0; i < 16; ++i) {
    const scale = Math.max(1, Math.abs(expected[i]));
    assert.ok(Math.abs(actual[i] - expected[i]) <= matrixTolerance * scale,
      `${what}[${i}]: ${actual[i]} in the browser, ${expected[i]} natively`);
  }
}

function distinctColours(rgb) {
  const seen = new Set();
  for (let i = 0; i < rgb.length; i += 3) {
    seen.add((rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2]);
  }
  return seen.size;
}

test('each GL case draws in the browser as on the desktop GL', async () => {
  assert.ok(nativeProgram, 'LANTERNFALL_GL_CASES_NATIVE names the native cases program');
  const expected = nativeCases();
  const mounts = { '/': siteDir, '/tests/': testPagesDir };
  const actual = await withBrowser({ server: { mounts } }, async ({ open }) => {
    const { page, errors } = await open('/tests/gl_cases.html');
    const cases = await browserCases(page);
    assert.deepEqual(errors, []);
    return cases;
  });
  assert.equal(actual.length, expected.length);
  for (let index = 0; index < expected.length; ++index) {
    const native = expected[index];
    const browser = actual[index];
    const label = `case ${index} (${browser.name})`;
    // Every case but the clear draws something over its background.
    if (index > 0) {
      assert.ok(distinctColours(native.rgb) > 1, `${label} draws natively`);
    }
    assert.equal(browser.error, native.error, `${label}: GL error`);
    assertMatrixClose(browser.modelView, native.modelView, `${label} modelview`);
    assertMatrixClose(browser.projection, native.projection, `${label} projection`);
    const difference = comparePictures(browser.rgb, native.rgb, width, height, { pixelTolerance });
    console.log(`${label}: mean difference ${difference.mean.toFixed(4)} / 255, ` +
      `${(100 * difference.differingFraction).toFixed(2)} % of the pixels differ, ` +
      `largest ${difference.largest}`);
    assert.ok(difference.passes, `${label}: ${JSON.stringify(difference)}`);
  }
});
