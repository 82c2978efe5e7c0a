// The page as a person meets it: the start question with its caption, answered by click and by
// key; the 800 x 600 picture in the page, or fullscreen scaled with its aspect kept; the title
// before and after F1, which leaves and enters fullscreen; M and N seen in the picture; Escape
// and the end of the show with the notice that says so; the fallback question where fullscreen
// is refused; the error box when WebGL cannot be had, with the viewer's line from before the
// question, no music fetched and a notice that says why no show played; taps shorter than a
// frame on a slow page; and no console error in a whole run.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');
const { siteDir, testPagesDir, withBrowser } = require('./harness');
const { slowFrameScript } = require('./slow_page');
const {
  startCaption, startText, fallbackCaption, fallbackText, firstTitle, toggledTitle, idOk, idYes,
  idNo, showWidth, showHeight, litLevel,
} = require('./page_facts');

// A screen wider than 4:3, as a wide monitor is: the 4:3 picture is pillarboxed on it.
const wideScreen = { width: 1280, height: 720 };
// How long a step of the page may take on a loaded machine.
const stepTimeoutMs = 60000;

// The still-clock show beside the site's data files.
const stillServer = { mounts: { '/': testPagesDir, '/data': path.join(siteDir, 'data') } };

// The open box: caption, text, the button labels and answers, its icon, whether the page
// behind it is fullscreen.
async function openBox(page) {
  await page.waitForSelector('dialog.lf-box[open]', { timeout: stepTimeoutMs });
  return page.evaluate(() => {
    const box = document.querySelector('dialog.lf-box[open]');
    const icon = box.querySelector('.lf-box-icon');
    return {
      caption: box.querySelector('.lf-box-caption').textContent,
      text: box.querySelector('.lf-box-text').textContent,
      buttons: [...box.querySelectorAll('button')].map((b) => [b.textContent, +b.dataset.answer]),
      icon: icon === null ? null : icon.getAttribute('aria-label'),
      fullscreen: document.fullscreenElement !== null,
      canvases: document.querySelectorAll('#lf-screen canvas').length,
    };
  });
}

async function clickAnswer(page, id) {
  await page.click(`dialog.lf-box[open] button[data-answer="${id}"]`);
}

// Waits until the show's window is on the page with title, in the mode asked for.
async function waitForWindow(page, { title, fullscreen }) {
  await page.waitForFunction((wantedTitle, wantedFullscreen) => {
    const canvas = document.querySelector('#lf-screen canvas:not(.lf-hidden)');
    return canvas !== null && document.title === wantedTitle &&
      (document.fullscreenElement !== null) === wantedFullscreen &&
      (!wantedFullscreen || document.fullscreenElement.id === 'lf-screen');
  }, { timeout: stepTimeoutMs }, title, fullscreen);
  return page.evaluate(() => {
    const canvas = document.querySelector('#lf-screen canvas:not(.lf-hidden)');
    const box = canvas.getBoundingClientRect();
    return { id: canvas.id, width: canvas.width, height: canvas.height,
      box: { x: box.x, y: box.y, width: box.width, height: box.height } };
  });
}

// Holds key down until the show's window is as asked, then lets it go: a key pressed and let
// go within one turn of the loop would change nothing, as on the desktop.
async function pressAndWait(page, key, wanted) {
  await page.keyboard.down(key);
  try {
    return await waitForWindow(page, wanted);
  } finally {
    await page.keyboard.up(key);
  }
}

async function waitForEnd(page, timeoutMs = stepTimeoutMs) {
  await page.waitForFunction(() => {
    const notice = document.getElementById('lf-ended');
    return notice !== null && !notice.hidden && notice.offsetParent !== null;
  }, { timeout: timeoutMs });
  return page.evaluate(() => ({
    notice: document.getElementById('lf-ended').innerText,
    canvases: document.querySelectorAll('#lf-screen canvas').length,
    fullscreen: document.fullscreenElement !== null,
  }));
}

// What a person sees in a rectangle of the page (the whole viewport when clip is null): its
// size, how many pixels are lit, the box around them, the light in it (every channel of every
// pixel summed) and a digest of every pixel.
async function picture(page, clip = null) {
  const shot = await page.screenshot({ encoding: 'base64', ...(clip ? { clip } : {}) });
  return page.evaluate(async (data, level) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let lit = 0;
    let light = 0;
    let digest = 2166136261;
    const box = { x0: bitmap.width, y0: bitmap.height, x1: -1, y1: -1 };
    for (let i = 0; i < pixels.length; i += 4) {
      const r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
      light += r + g + b;
      digest = Math.imul(digest ^ (r | (g << 8) | (b << 16)), 16777619) >>> 0;
      if (r > level || g > level || b > level) {
        const x = (i / 4) % bitmap.width;
        const y = Math.floor(i / 4 / bitmap.width);
        lit++;
        box.x0 = Math.min(box.x0, x);
        box.y0 = Math.min(box.y0, y);
        box.x1 = Math.max(box.x1, x);
        box.y1 = Math.max(box.y1, y);
      }
    }
    return { width: bitmap.width, height: bitmap.height, lit, light, box, digest };
  }, shot, litLevel);
}

// The picture once it holds still: two looks a few frames apart that agree.
async function stillPicture(page, clip = null) {
  let last = await picture(page, clip);
  for (let look = 0; look < 20; look++) {
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    const next = await picture(page, clip);
    if (next.digest === last.digest) {
      return next;
    }
    last = next;
  }
  assert.fail('the picture never held still');
}

// Looks at the picture in clip until done(picture) holds, with key held down meanwhile when one
// is named; the key is let go at the end.
async function lookUntil(page, clip, done, key = null) {
  if (key !== null) {
    await page.keyboard.down(key);
  }
  try {
    const deadline = Date.now() + stepTimeoutMs;
    for (;;) {
      const seen = await picture(page, clip);
      if (done(seen)) {
        return seen;
      }
      assert.ok(Date.now() < deadline, `the picture looked for never came (${key} held)`);
    }
  } finally {
    if (key !== null) {
      await page.keyboard.up(key);
    }
  }
}

function errorsOf(messages, errors) {
  return [...messages.filter((m) => m.type === 'error').map((m) => m.text), ...errors];
}

test('the start question, No by a click: the 800 x 600 picture in the page, titled "..."',
  async () => {
    await withBrowser({}, async ({ open }) => {
      const { page } = await open('/');
      const box = await openBox(page);
      assert.deepEqual(box, { caption: startCaption, text: startText,
        buttons: [['Yes', idYes], ['No', idNo]], icon: 'question', fullscreen: false,
        canvases: 0 });
      await clickAnswer(page, idNo);
      const shown = await waitForWindow(page, { title: firstTitle, fullscreen: false });
      assert.equal(shown.width, showWidth);
      assert.equal(shown.height, showHeight);
      assert.equal(shown.box.width, showWidth);
      assert.equal(shown.box.height, showHeight);
      // The show draws in it: lit pixels appear, all inside the canvas.
      const whole = await lookUntil(page, null, (seen) => seen.lit > 0);
      assert.ok(whole.box.x0 >= shown.box.x && whole.box.x1 < shown.box.x + showWidth);
      assert.ok(whole.box.y0 >= shown.box.y && whole.box.y1 < shown.box.y + showHeight);
    });
  });

test('Yes and No by key: Return and Y give fullscreen, N the window, Escape nothing', async () => {
  const cases = [
    { keys: ['Enter'], fullscreen: true },
    { keys: ['y'], fullscreen: true },
    { keys: ['n'], fullscreen: false },
    // As on the platform, Escape does not answer a Yes/No question: the question stays.
    { keys: ['Escape', 'n'], fullscreen: false },
  ];
  await withBrowser({}, async ({ open }) => {
    for (const c of cases) {
      const { page } = await open('/');
      await openBox(page);
      for (const key of c.keys) {
        assert.equal((await openBox(page)).caption, startCaption, `the question before ${key}`);
        await page.keyboard.press(key);
      }
      await waitForWindow(page, { title: firstTitle, fullscreen: c.fullscreen });
      await page.close();
    }
  });
});

test('Yes by a click: fullscreen; every F1 leaves or enters it and titles the new window',
  async () => {
    await withBrowser({ server: { cacheable: true } }, async ({ server, open }) => {
      const { page, console: messages, errors } = await open('/', { viewport: wideScreen });
      await openBox(page);
      await clickAnswer(page, idYes);
      const first = await waitForWindow(page, { title: firstTitle, fullscreen: true });
      assert.deepEqual([first.width, first.height], [showWidth, showHeight]);
      // Keys act from the loop's turns, which begin once the music has started.
      await lookUntil(page, null, (seen) => seen.lit > 0);
      const windowed = await pressAndWait(page, 'F1', { title: toggledTitle, fullscreen: false });
      assert.notEqual(windowed.id, first.id, 'F1 makes a new window');
      assert.deepEqual([windowed.box.width, windowed.box.height], [showWidth, showHeight]);
      const again = await pressAndWait(page, 'F1', { title: toggledTitle, fullscreen: true });
      assert.notEqual(again.id, windowed.id);
      // Escape ends the show, leaves fullscreen and says how to see it again.
      await page.keyboard.down('Escape');
      const end = await waitForEnd(page);
      await page.keyboard.up('Escape');
      assert.match(end.notice, /The show has ended\./);
      assert.match(end.notice, /See it again/);
      assert.equal(end.canvases, 0);
      await page.waitForFunction(() => document.fullscreenElement === null,
        { timeout: stepTimeoutMs });
      assert.deepEqual(errorsOf(messages, errors), [], 'no console error in the whole run');
      // The notice's button loads the show again, question first, from what the browser
      // keeps: no data file is asked for again, and no file's bytes are sent again.
      const asked = server.requests.length;
      const sent = server.sent.length;
      await Promise.all([page.waitForNavigation(), page.click('#lf-ended button')]);
      assert.equal((await openBox(page)).caption, startCaption);
      const askedAgain = server.requests.slice(asked);
      assert.deepEqual(askedAgain.filter((p) => p.startsWith('/data/')), [],
        `the data files from the browser's cache (asked again: ${askedAgain.join(', ')})`);
      assert.deepEqual(server.sent.slice(sent), [], 'nothing sent again');
    });
  });

test('fullscreen scales the 800 x 600 picture to the screen with its aspect kept', async () => {
  await withBrowser({ server: stillServer }, async ({ open }) => {
    const { page } = await open('/show_still.html', { viewport: wideScreen });
    await openBox(page);
    await clickAnswer(page, idNo);
    const shown = await waitForWindow(page, { title: firstTitle, fullscreen: false });
    const canvasClip = { x: shown.box.x, y: shown.box.y, width: showWidth, height: showHeight };
    // Forward to a picture with something in it, which then holds still (the still clock).
    await lookUntil(page, canvasClip, (seen) => seen.lit > 2000, 'm');
    const inPage = await stillPicture(page, canvasClip);
    await pressAndWait(page, 'F1', { title: toggledTitle, fullscreen: true });
    const full = await stillPicture(page);
    // 600 rows become the screen's 720; the 4:3 picture is centred between black pillars.
    const scale = wideScreen.height / showHeight;
    const left = (wideScreen.width - showWidth * scale) / 2;
    const slack = 3;
    const lightSlack = 0.02;
    assert.ok(Math.abs(full.box.x0 - (left + inPage.box.x0 * scale)) <= slack, JSON.stringify(full));
    assert.ok(Math.abs(full.box.x1 - (left + inPage.box.x1 * scale)) <= slack, JSON.stringify(full));
    assert.ok(Math.abs(full.box.y0 - inPage.box.y0 * scale) <= slack, JSON.stringify(full));
    assert.ok(Math.abs(full.box.y1 - inPage.box.y1 * scale) <= slack, JSON.stringify(full));
    // Resampling keeps the light of each area, so the light grows with the area scaled; the
    // count of lit pixels does not (a thin ribbon's blurred edge may rise above the threshold).
    const lightRatio = full.light / inPage.light;
    assert.ok(Math.abs(lightRatio / (scale * scale) - 1) < lightSlack, `${lightRatio}`);
  });
});

test('M and N move the picture forward and back, and M held runs it to its end', async () => {
  await withBrowser({ server: stillServer }, async ({ open }) => {
    const { page, console: messages, errors } = await open('/show_still.html');
    await openBox(page);
    await clickAnswer(page, idNo);
    const shown = await waitForWindow(page, { title: firstTitle, fullscreen: false });
    const clip = { x: shown.box.x, y: shown.box.y, width: showWidth, height: showHeight };
    // The still clock stands at 0 until a seek key moves it.
    const start = await stillPicture(page, clip);
    await lookUntil(page, clip, (seen) => seen.digest !== start.digest, 'm');
    const held = await stillPicture(page, clip);
    assert.notEqual(held.digest, start.digest, 'M moved the picture');
    // N goes back the way M came, to the start's picture (below 0 the show is as at 0).
    await lookUntil(page, clip, (seen) => seen.digest === start.digest, 'n');
    assert.equal((await stillPicture(page, clip)).digest, start.digest, 'N brought it back');
    // M held runs the show to its end, which the page then tells.
    await page.keyboard.down('m');
    const end = await waitForEnd(page);
    await page.keyboard.up('m');
    assert.match(end.notice, /The show has ended\./);
    assert.equal(end.canvases, 0);
    assert.deepEqual(errorsOf(messages, errors), []);
  });
});

// A key pressed and let go between two of the page's frames is still acted on: at 8 frames a
// second (the page's thread busy in each frame, as on a slow machine) taps of M held for less
// than a frame each move the still clock on, and a tap of Escape ends the show. The key-up is
// sent tapMs after the key-down whether or not the page has taken the key-down yet, as a
// keyboard sends it (puppeteer's own key-down waits for the page's thread): both then reach the
// page while it draws, and its next look for events finds the key already let go.
async function quickTap(page, key, holdMs) {
  const down = page.keyboard.down(key);
  await new Promise((resolve) => setTimeout(resolve, holdMs));
  await Promise.all([down, page.keyboard.up(key)]);
}

test('at 8 frames a second, taps of M and Escape shorter than a frame are each acted on',
  async () => {
    const fps = 8;
    const tapMs = 30;
    const taps = 6;
    // How long after a tap its frame has surely come and gone (ms): a few frame periods.
    const settleMs = 4000 / fps;
    const server = { ...stillServer, headScript: slowFrameScript(fps) };
    await withBrowser({ server }, async ({ open }) => {
      const { page, console: messages, errors } = await open('/show_still.html');
      await openBox(page);
      await clickAnswer(page, idNo);
      const shown = await waitForWindow(page, { title: firstTitle, fullscreen: false });
      const clip = { x: shown.box.x, y: shown.box.y, width: showWidth, height: showHeight };
      // Forward to where the ribbons move, so that every step of the clock changes the picture.
      await lookUntil(page, clip, (seen) => seen.lit > 2000, 'm');
      let before = await stillPicture(page, clip);
      const lost = [];
      for (let tap = 0; tap < taps; ++tap) {
        await quickTap(page, 'm', tapMs);
        await new Promise((resolve) => setTimeout(resolve, settleMs));
        const after = await stillPicture(page, clip);
        if (after.digest === before.digest) {
          lost.push(tap);
        }
        before = after;
      }
      assert.deepEqual(lost, [], `taps of M (${tapMs} ms) that did nothing, of ${taps}`);
      await quickTap(page, 'Escape', tapMs);
      const end = await waitForEnd(page, 10 * settleMs);
      assert.match(end.notice, /The show has ended\./);
      assert.deepEqual(errorsOf(messages, errors), []);
    });
  });

test('in a frame that does not allow fullscreen, Yes brings the fallback question', async () => {
  const cases = [
    { answer: idYes, then: 'window' },
    { answer: idNo, then: 'Program Will Now Close.' },
  ];
  await withBrowser({}, async ({ server, browser }) => {
    for (const c of cases) {
      const page = await browser.newPage();
      await page.setContent(`<iframe src="${server.origin}/" width="900" height="700"></iframe>`);
      const frame = await (await page.waitForSelector('iframe')).contentFrame();
      await openBox(frame);
      await clickAnswer(frame, idYes);
      const fallback = await openBox(frame);
      assert.deepEqual(fallback, { caption: fallbackCaption, text: fallbackText,
        buttons: [['Yes', idYes], ['No', idNo]], icon: 'warning', fullscreen: false,
        canvases: 0 });
      await clickAnswer(frame, c.answer);
      if (c.then === 'window') {
        await waitForWindow(frame, { title: firstTitle, fullscreen: false });
      } else {
        const closing = await openBox(frame);
        assert.deepEqual(closing, { caption: 'ERROR', text: c.then, buttons: [['OK', idOk]],
          icon: 'error', fullscreen: false, canvases: 0 });
        await clickAnswer(frame, idOk);
        const end = await waitForEnd(frame);
        assert.match(end.notice, /did not start: the browser gave no fullscreen/);
      }
      await page.close();
    }
  });
});

test('without WebGL the show reports that it has no rendering context, and the page says why',
  async () => {
    const cases = [idNo, idYes];
    const viewerLine = (page) => page.evaluate(() => {
      const shown = document.getElementById('lf-viewer-line');
      return shown === null ? null : shown.innerText;
    });
    await withBrowser({ browser: { args: ['--disable-webgl'] } }, async ({ server, open }) => {
      for (const answer of cases) {
        const { page } = await open('/');
        await openBox(page);
        // The viewer is told before the question is answered, and the music is not fetched
        // for a show that cannot draw.
        assert.match(await viewerLine(page) ?? '', /this browser gives no WebGL/i,
          'the line beside the start question');
        await clickAnswer(page, answer);
        // The tear-down comes first: the box comes up on the page, out of fullscreen, with no
        // window left.
        const box = await openBox(page);
        assert.deepEqual(box, { caption: 'ERROR', text: "Can't Create A GL Rendering Context.",
          buttons: [['OK', idOk]], icon: 'warning', fullscreen: false, canvases: 0 });
        // Beside the box, a line the viewer understands.
        assert.match(await viewerLine(page) ?? '', /this browser gives no WebGL/i);
        await clickAnswer(page, idOk);
        // No show played: the notice says why, and offers neither a second showing nor a
        // reload, which would give the browser no WebGL either.
        const end = await waitForEnd(page);
        assert.match(end.notice, /could not start: this browser gives no WebGL/);
        assert.doesNotMatch(end.notice, /See it again|has ended|Reload/);
        await page.close();
      }
      const track = server.requests.filter((asked) => asked.startsWith('/data/') &&
        asked.endsWith('.mp3'));
      assert.deepEqual(track, [], 'the track was not fetched');
    });
  });
