// The output's start against a context whose time stands right after the output is readied, as
// WebKitGTK's does while its sink starts (and then renders the time it stood at once, its sink
// dropping what comes late): the music's page, its context time made to stand from 0.1 s of
// context time on, put in place before the program starts. The music starts only after a stand
// that ends, and in spite of one that goes on past the longest the output waits.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');
const { siteDir, testPagesDir, withBrowser } = require('./harness');
const { withSoundServer } = require('./sound_server');

const startTimeoutMs = 60000;
// The context time at which the stand begins (s).
const standFromSeconds = 0.1;

// The context's currentTime held at standFromSeconds for standSeconds of the context's own
// time, then its own again (the time it stood passed at once). window.__lfStandEndMs is the
// performance time of the first look after the stand.
function standingClock(standSeconds) {
  return `(function() {
  var own = Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, 'currentTime').get;
  Object.defineProperty(AudioContext.prototype, 'currentTime', { configurable: true,
    get: function() {
      var time = own.call(this);
      if (time < ${standFromSeconds}) {
        return time;
      }
      if (time < ${standFromSeconds + standSeconds}) {
        return ${standFromSeconds};
      }
      if (window.__lfStandEndMs === undefined) {
        window.__lfStandEndMs = performance.now();
      }
      return time;
    } });
})();`;
}

const cases = [
  // As long as WebKitGTK's stands at a load of 10: the music waits for its end.
  { name: 'a stand of 1.2 s: the music starts after it, the output settled', standSeconds: 1.2,
    startsAfterStand: true },
  // Far longer than the output waits: the music starts while the context still stands.
  { name: 'a stand of 30 s: the music starts in spite of it, the output unsettled',
    standSeconds: 30, startsAfterStand: false },
];

test('the music starts once the output keeps in step, or the wait is over', async (t) => {
  await withSoundServer('lanternfall-start-', async () => {
    const mounts = { '/': testPagesDir, '/data': path.join(siteDir, 'data') };
    for (const c of cases) {
      await t.test(c.name, async () => {
        await withBrowser({ server: { mounts, headScript: standingClock(c.standSeconds) },
          browser: { audio: true } }, async ({ open }) => {
          const { page, errors } = await open('/sound_page.html');
          await page.waitForFunction(() => window.Module && window.Module.calledRun === true,
            { timeout: startTimeoutMs });
          const clickMs = await page.evaluate(() => performance.now());
          await page.click('#start');
          await page.waitForFunction(() => window.Module.soundPage.startedMs !== undefined,
            { timeout: startTimeoutMs });
          const seen = await page.evaluate(() => ({ startedMs: window.Module.soundPage.startedMs,
            standEndMs: window.__lfStandEndMs ?? null,
            settled: window.Module.soundOutput?.settled ?? null }));
          t.diagnostic(`${c.name}: music started ${Math.round(seen.startedMs - clickMs)} ms ` +
            `after the click, the stand over ${seen.standEndMs === null ? 'not yet'
              : `${Math.round(seen.standEndMs - clickMs)} ms after it`}`);
          if (c.startsAfterStand) {
            assert.notEqual(seen.standEndMs, null, 'the music started while the context stood');
            assert.ok(seen.startedMs > seen.standEndMs, JSON.stringify(seen));
          } else {
            assert.equal(seen.standEndMs, null, 'the stand was over before the music started');
          }
          assert.equal(seen.settled, c.startsAfterStand);
          assert.deepEqual(errors, []);
        });
      });
    }
  });
});
