// The show's page over a slow link (2 Mbit/s, the browser's own network emulation): from its
// first paint it says what it is doing, the question comes while the track is still arriving,
// with the track's bytes counted and in view beside it;
// after the answer it waits for the track with its progress shown, and the loading display is
// gone once the show draws.
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const { withBrowser } = require('./harness');
const { trackFile } = require('../support/names');
const { idNo } = require('./page_facts');

// 2 Mbit/s down and up, in bytes a second, with a small round trip (ms).
const linkBytesPerSecond = 2e6 / 8;
const linkLatencyMs = 20;
const startTimeoutMs = 120000;
const trackPath = `/data/${trackFile}`;
// How often the page is looked at while it waits for the track (ms).
const lookEveryMs = 100;

// The music's bytes the display counts, in MB, and the whole it names: [received, total].
function parseBytes(text) {
  const match = /Music: ([\d.]+) of ([\d.]+) MB/.exec(text);
  return match ? [Number(match[1]), Number(match[2])] : null;
}

// The page as it stands: the display's text (null once gone), and when the track's response
// ended by the page's own resource timing (ms since navigation; null while it arrives).
const lookAt = (page) => page.evaluate((track) => {
  const display = document.getElementById('lf-loading');
  const entry = performance.getEntriesByType('resource')
    .find((resource) => new URL(resource.name).pathname === track);
  return { text: display === null ? null : display.innerText, now: performance.now(),
    trackEnd: entry === undefined ? null : entry.responseEnd };
}, trackPath);

test('over a 2 Mbit/s link the page shows its progress and asks before the track is in', async () => {
  await withBrowser({}, async ({ server, browser }) => {
    const page = await browser.newPage();
    await page.setViewport({ width: 1024, height: 768 });
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.emulateNetworkConditions({ download: linkBytesPerSecond,
      upload: linkBytesPerSecond, latency: linkLatencyMs });

    // The first paint: the page's own words on the black page, before the program is in.
    await page.goto(server.origin + '/', { waitUntil: 'domcontentloaded' });
    assert.match((await lookAt(page)).text, /Loading the program and the pictures/);
    // The display's pixels as the page shows them: some are lit.
    const firstLook = await page.screenshot({ encoding: 'base64', clip:
      await (await page.$('#lf-loading')).boundingBox() });
    const lit = await page.evaluate(async (png) => {
      const image = new Image();
      image.src = 'data:image/png;base64,' + png;
      await image.decode();
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const { data } = context.getImageData(0, 0, image.width, image.height);
      let count = 0;
      for (let i = 0; i < data.length; i += 4) {
        count += data[i] + data[i + 1] + data[i + 2] > 96 ? 1 : 0;
      }
      return count;
    }, firstLook);
    assert.ok(lit > 50, `the display is drawn on the black page (${lit} lit pixels)`);

    // The question, while the track is still arriving; the display counts its bytes.
    await page.waitForSelector('dialog.lf-box[open]', { timeout: startTimeoutMs });
    const atQuestion = await lookAt(page);
    assert.equal(atQuestion.trackEnd, null, 'the question came before the track was in');
    const counted = parseBytes(atQuestion.text);
    assert.ok(counted !== null, `the display counts the music's bytes: ${atQuestion.text}`);
    const [receivedAtQuestion, total] = counted;
    assert.ok(receivedAtQuestion < total, `${receivedAtQuestion} of ${total} MB at the question`);
    // The question's box leaves the music's progress in view: the bar and its count lie in the
    // viewport, clear of the box.
    const layout = await page.evaluate(() => {
      const rect = (element) => {
        const r = element.getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      };
      return { box: rect(document.querySelector('dialog.lf-box[open]')),
        pieces: [rect(document.querySelector('.lf-loading-track')),
          rect(document.getElementById('lf-loading-bytes'))],
        width: innerWidth, height: innerHeight };
    });
    for (const piece of layout.pieces) {
      const apart = piece.bottom <= layout.box.top || piece.top >= layout.box.bottom ||
        piece.right <= layout.box.left || piece.left >= layout.box.right;
      const inView = piece.top >= 0 && piece.left >= 0 && piece.bottom <= layout.height &&
        piece.right <= layout.width;
      assert.ok(apart && inView, `the progress beside the question: ${JSON.stringify(layout)}`);
    }

    // The answer before the track is in: the page waits, its progress moving on, until the
    // track is in; then the show starts, and nothing of the display remains.
    await page.click(`dialog.lf-box[open] button[data-answer="${idNo}"]`);
    const looks = [];
    for (let look = await lookAt(page); look.text !== null; look = await lookAt(page)) {
      looks.push(look);
      assert.ok(looks.length < startTimeoutMs / lookEveryMs, 'the show started');
      await new Promise((resolve) => setTimeout(resolve, lookEveryMs));
    }
    for (const look of looks) {
      assert.match(look.text, /Loading the music|The music is in|Starting the sound|Decoding the music/);
    }
    // While the track arrives (by the page's resource timing) the display counts it.
    const arriving = looks.filter((look) => look.trackEnd === null &&
      /Loading the music/.test(look.text) && parseBytes(look.text) !== null);
    assert.ok(arriving.length > 0, 'the answer came while the track was arriving');
    const counts = arriving.map((look) => parseBytes(look.text)[0]);
    assert.ok(counts.every((count, i) => count >= (i === 0 ? receivedAtQuestion : counts[i - 1])),
      `the count never goes back: ${receivedAtQuestion}, ${counts.join(', ')} MB`);
    assert.ok(counts.at(-1) > receivedAtQuestion,
      `the count moves on while the page waits: ${receivedAtQuestion}, ${counts.join(', ')} MB`);
    const started = await lookAt(page);
    assert.ok(started.trackEnd !== null && started.trackEnd > atQuestion.now,
      'the display went once the track was in');
    assert.ok(await page.$('#lf-screen canvas:not(.lf-hidden)'), 'the show\'s canvas is shown');
    assert.equal(await page.$eval('#lf-notice', (notice) => notice.hidden), true);
    assert.deepEqual(errors, []);
  });
});
