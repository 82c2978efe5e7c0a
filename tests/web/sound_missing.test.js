// The show's music page without its track: the two lines of a missing track on the console,
// and a clock that runs in real time without sound, never back.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');
const { siteDir, testPagesDir, withBrowser } = require('./harness');

const startTimeoutMs = 60000;
// The silent clock against the page's time over the run (ms): one frame's worth either way.
const clockToleranceMs = 50;
test('a missing track writes the two lines on the console and the clock runs in real time', async () => {
  const mounts = { '/': testPagesDir, '/data': path.join(siteDir, 'data') };
  await withBrowser({ server: { mounts, missing: ['/data/orvet-lanternfall.mp3'] } },
    async ({ open }) => {
      const { page, console: messages, errors } = await open('/sound_page.html');
      await page.waitForFunction(() => window.Module && window.Module.calledRun === true,
        { timeout: startTimeoutMs });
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
