// The window layer's contract suite, the one the SDL layer and the stand-in pass, against the
// page backend in headless Chromium: every case passes, and the page reports no error.
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const { testPagesDir, withBrowser } = require('./harness');

const suiteTimeoutMs = 120000;

test('the page backend keeps the window layer contract', async () => {
  await withBrowser({ server: { mounts: { '/': testPagesDir } } }, async ({ open }) => {
    const { page, console: messages, errors } = await open('/window_contract.html');
    await page.waitForFunction(() => window.lfTestsFailed !== undefined,
      { timeout: suiteTimeoutMs });
    const failed = await page.evaluate(() => window.lfTestsFailed);
    const output = messages.map((m) => m.text).join('\n');
    assert.match(output, /\[  PASSED  \] \d+ tests?\./, output);
    assert.equal(failed, 0, output);
    assert.deepEqual(errors, []);
  });
});
