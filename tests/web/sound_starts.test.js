// The page's music started again and again, in the engine of the run (LANTERNFALL_ENGINE;
// CTest runs it in Firefox), on a sound server of the test's own: each start, with the clock
// asked every animation frame from the music's first moment, leaves a page that keeps
// answering. An engine that asks its audio server for the output's latency on the page's
// thread, holding the lock its audio callback needs, can otherwise stop the page for good
// right after the music starts.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');
const { engine, siteDir, testPagesDir, withBrowser, programStarted } = require('./harness');
const { withSoundServer } = require('./sound_server');

// Music starts, one a page load.
const starts = 12;
// Each start is to have drawn this many frames with the music on within startTimeoutMs; a page
// that has stopped answering is given up after answerTimeoutMs more.
const framesWithMusic = 30;
const startTimeoutMs = 30000;
const answerTimeoutMs = 20000;

// promise, or a failure saying what did not come within ms.
function within(promise, ms, what) {
  let timer = null;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

test(`the music started ${starts} times in ${engine}: the page answers after every start`,
  async () => {
    await withSoundServer('lanternfall-starts-', async () => {
      const mounts = { '/': testPagesDir, '/data': path.join(siteDir, 'data') };
      await withBrowser({ server: { mounts }, browser: { audio: true, windowed: true } },
        async ({ open }) => {
          const { page, errors } = await open('/sound_page.html');
          for (let start = 1; start <= starts; ++start) {
            if (start > 1) {
              await within(page.reload({ waitUntil: 'load' }), answerTimeoutMs,
                `start ${start}: the page's reload`);
            }
            await programStarted(page, startTimeoutMs);
            await page.click('#start');
            await within(page.waitForFunction((count) => {
              const seen = window.Module.soundPage;
              return seen.startedMs !== undefined &&
                seen.frames.filter(([at]) => at >= seen.startedMs).length >= count;
            }, { timeout: startTimeoutMs }, framesWithMusic), startTimeoutMs + answerTimeoutMs,
            `start ${start}: ${framesWithMusic} frames with the music on`);
            const at = await within(page.evaluate(() => performance.now()), answerTimeoutMs,
              `start ${start}: the page after the music started`);
            assert.ok(at > 0, `start ${start}: the page's clock reads ${at}`);
          }
          assert.deepEqual(errors, []);
        });
    });
  });
