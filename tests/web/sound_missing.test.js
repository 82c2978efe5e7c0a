// Without the track: the two lines of a missing track on the console, and a clock that runs in
// real time without sound, never back, in the music's own page; and the show's page, which
// writes the same lines, runs its picture on that clock and tells the viewer in its notice line.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');
const { siteDir, testPagesDir, withBrowser, programStarted } = require('./harness');
const { idNo } = require('./page_facts');

const startTimeoutMs = 60000;
// The show's picture is looked at this often, at most this many times (30 s).
const lookEveryMs = 500;
const lookLimit = 60;
const missingTrack = `/data/${require('../support/names').trackFile}`;
// The silent clock against the page's time over the run (ms): one frame's worth either way.
const clockToleranceMs = 50;
test('a missing track writes the two lines on the console and the clock runs in real time', async () => {
  const mounts = { '/': testPagesDir, '/data': path.join(siteDir, 'data') };
  await withBrowser({ server: { mounts, missing: [missingTrack] } },
    async ({ open }) => {
      const { page, console: messages, errors } = await open('/sound_page.html');
      await programStarted(page, startTimeoutMs);
      await page.click('#start');
      await page.waitForFunction(() => window.Module.soundPage.frames.some(([, ms]) => ms >= 1000),
        { timeout: startTimeoutMs });
      const seen = await page.evaluate(() => window.Module.soundPage);
      const logged = messages.filter((m) => m.type === 'log').map((m) => m.text);
      assert.deepEqual(logged, ['Error!', 'File Not Found']);
      // The silent clock: positions that run with the page's time, never back.
      const moving = seen.frames.filter(([, ms]) => ms > 0);
      const [firstAt, firstMs] = moving[0];
      const [lastAt, lastMs] = moving.at(-1);
      assert.ok(Math.abs((lastMs - firstMs) - (lastAt - firstAt)) < clockToleranceMs,
        `${lastMs - firstMs} ms of clock over ${lastAt - firstAt} ms of page time`);
      assert.ok(seen.frames.every(([, ms], i) => i === 0 || ms >= seen.frames[i - 1][1]));
      assert.deepEqual(errors, []);
    });
});

test('the show without its track writes the two lines and runs without sound', async () => {
  await withBrowser({ server: { missing: [missingTrack] } }, async ({ open }) => {
    const { page, console: messages, errors } = await open('/');
    await page.waitForSelector('dialog.lf-box[open]', { timeout: startTimeoutMs });
    await page.click(`dialog.lf-box[open] button[data-answer="${idNo}"]`);
    const logged = () => messages.filter((m) => m.type === 'log').map((m) => m.text);
    for (let i = 0; i < 600 && logged().length < 2; ++i) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.deepEqual(logged(), ['Error!', 'File Not Found']);
    // The picture moves on once the show has left its black start: two looks half a second
    // apart come to differ.
    const canvas = await page.waitForSelector('#lf-screen canvas:not(.lf-hidden)',
      { timeout: startTimeoutMs });
    let look = await canvas.screenshot();
    let moved = false;
    for (let i = 0; i < lookLimit && !moved; ++i) {
      await new Promise((resolve) => setTimeout(resolve, lookEveryMs));
      const next = await canvas.screenshot();
      moved = !next.equals(look);
      look = next;
    }
    assert.ok(moved, 'the show runs on the silent clock');
    // The viewer is told on the page, on top of the show, and the loading display has gone.
    const notice = await page.$eval('#lf-notice', (line) => {
      const box = line.getBoundingClientRect();
      const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
      return { hidden: line.hidden, text: line.textContent, onTop: top === line };
    });
    assert.deepEqual(notice, { hidden: false, onTop: true,
      text: 'The music could not be loaded: the show runs without sound.' });
    assert.equal(await page.$('#lf-loading'), null);
    // The one console error is the browser's own line for the track's 404.
    const otherErrors = messages.filter((m) => m.type === 'error' && !/404/.test(m.text));
    assert.deepEqual([...otherErrors.map((m) => m.text), ...errors], []);
  });
});
