// The browser tests' common ground: a static http server over the built page, and the browser
// engine a test runs in (LANTERNFALL_ENGINE, else Chromium): Debian's Chromium, headless, with WebGL on
// SwiftShader, and Firefox ESR with a window on an Xvfb of its own, both driven through
// puppeteer-core (Firefox over WebDriver BiDi); WebKitGTK's MiniBrowser on an Xvfb of its own,
// driven through WebKitWebDriver (webkit.js), whose pages answer the part of puppeteer's that
// the tests use.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const { startDisplay, grabScreen, startCapture } = require('./display');
const webkit = require('./webkit');

// The web build's tree: LANTERNFALL_WEB_BUILD, else build-web/ at the project's root.
const webBuild = process.env.LANTERNFALL_WEB_BUILD || path.resolve(__dirname, '../../build-web');
// The page as a static host serves it, and the pages of the tests.
const siteDir = path.join(webBuild, 'site');
const testPagesDir = path.join(webBuild, 'test-pages');

const chromiumPath = process.env.LANTERNFALL_CHROMIUM || '/usr/bin/chromium';
const firefoxPath = process.env.LANTERNFALL_FIREFOX || '/usr/bin/firefox-esr';
// The engine of this run's tests: chromium, firefox or webkit.
const engine = process.env.LANTERNFALL_ENGINE || 'chromium';
const engines = ['chromium', 'firefox', 'webkit'];
// The windowed browsers' screen, and their window: room for the tests' largest viewport.
const screenSize = { width: 1600, height: 1200 };
const windowSize = { width: 1280, height: 960 };
// How long a key a test sends is held (ms): the show reads the keys' state once a frame, so a
// press shorter than a frame or two is never seen.
const keyHoldMs = 150;

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.mp3': 'audio/mpeg',
  '.json': 'application/json',
};

// Serves the files below each root at its mount point ('/' -> siteDir by default) on a free
// port of the loopback interface. Paths in `missing` answer 404 as if absent; every HTML page
// gets headScript, where one is given, as the first script of its head. Files are sent for no
// cache to keep, or with cacheable, as a static host sends them: with their time of change,
// to be kept and asked after (no-cache), a request that names that time answered 304. Resolves
// to { origin, requests, sent, close() }; requests lists every path asked for, in order, and
// sent every path whose bytes were sent.
function startServer({ mounts = { '/': siteDir }, missing = [], headScript = null,
  cacheable = false } = {}) {
  const requests = [];
  const sent = [];
  const server = http.createServer((request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url, 'http://local').pathname);
    requests.push(urlPath);
    const mount = Object.keys(mounts)
      .filter((prefix) => urlPath.startsWith(prefix))
      .sort((a, b) => b.length - a.length)[0];
    let file = null;
    if (mount !== undefined && !missing.includes(urlPath)) {
      const root = path.resolve(mounts[mount]);
      const relative = urlPath.slice(mount.length).replace(/^\/+/, '') || 'index.html';
      const candidate = path.resolve(root, relative);
      if (candidate.startsWith(root + path.sep) && fs.existsSync(candidate) &&
          fs.statSync(candidate).isFile()) {
        file = candidate;
      }
    }
    if (file === null) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    const type = contentTypes[path.extname(file)] || 'application/octet-stream';
    const caching = { 'Cache-Control': 'no-store' };
    if (cacheable) {
      const changed = new Date(Math.floor(fs.statSync(file).mtimeMs / 1000) * 1000);
      const asked = Date.parse(request.headers['if-modified-since'] ?? '');
      if (asked >= changed.getTime()) {
        response.writeHead(304, { 'Cache-Control': 'no-cache' });
        response.end();
        return;
      }
      Object.assign(caching, { 'Cache-Control': 'no-cache', 'Last-Modified': changed.toUTCString() });
    }
    sent.push(urlPath);
    if (headScript !== null && path.extname(file) === '.html') {
      const html = fs.readFileSync(file, 'utf8');
      const at = html.search(/<head[^>]*>/i);
      const end = at < 0 ? 0 : at + html.slice(at).indexOf('>') + 1;
      const body = Buffer.from(`${html.slice(0, end)}<script>${headScript}</script>${html.slice(end)}`);
      response.writeHead(200, { 'Content-Type': type, ...caching, 'Content-Length': body.length });
      response.end(body);
      return;
    }
    // A range asked for is served alone (206): WebKitGTK's media player refuses a whole file
    // in answer to its range request.
    const size = fs.statSync(file).size;
    const range = /^bytes=(\d*)-(\d*)$/.exec(request.headers.range || '');
    if (range !== null && (range[1] !== '' || range[2] !== '')) {
      const first = range[1] === '' ? Math.max(0, size - Number(range[2])) : Number(range[1]);
      const last = range[1] === '' || range[2] === '' ? size - 1 : Math.min(size - 1, Number(range[2]));
      if (first > last) {
        response.writeHead(416, { 'Content-Range': `bytes */${size}` });
        response.end();
        return;
      }
      response.writeHead(206, { 'Content-Type': type, ...caching,
        'Accept-Ranges': 'bytes', 'Content-Range': `bytes ${first}-${last}/${size}`,
        'Content-Length': last - first + 1 });
      fs.createReadStream(file, { start: first, end: last }).pipe(response);
      return;
    }
    response.writeHead(200, { 'Content-Type': type, ...caching,
      'Accept-Ranges': 'bytes', 'Content-Length': size });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const origin = `http://127.0.0.1:${server.address().port}`;
      resolve({
        origin,
        requests,
        sent,
        close: () => new Promise((done) => {
          server.closeAllConnections?.();
          server.close(() => done());
        }),
      });
    });
  });
}

// Launches the engine's browser in a profile directory of its own, which close() removes. With
// audio, the browser's sound is not muted (it plays on whatever PulseAudio server the
// environment names). args are Chromium's command-line switches. Resolves to the puppeteer
// Browser (or webkit.js's), whose close() also removes the profile and stops the browser's
// display; browser.engine names the engine, browser.display the X display of a windowed one.
// Firefox and WebKit always have a window; Chromium only when windowed is asked for.
async function launchBrowser({ audio = false, args = [], engine: which = engine,
  windowed = false } = {}) {
  if (!engines.includes(which)) {
    throw new Error(`no browser engine ${which}: one of ${engines.join(', ')}`);
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `lanternfall-${which}-`));
  const cleanups = [() => fs.rmSync(profile, { recursive: true, force: true })];
  const cleanUp = async () => {
    for (const step of cleanups.reverse()) {
      await step();
    }
  };
  let browser;
  try {
    if (which === 'chromium' && !windowed) {
      browser = await launchChromium(profile, audio, args, null);
    } else {
      const display = await startDisplay(screenSize);
      cleanups.push(() => display.stop());
      // The browsers keep their settings and caches below HOME: the profile, whoever runs them
      // (as root too, whose own HOME may not be theirs to write, or no HOME at all).
      const env = { ...process.env, DISPLAY: display.name, HOME: profile,
        XDG_CONFIG_HOME: path.join(profile, 'config'),
        XDG_CACHE_HOME: path.join(profile, 'cache'), XDG_DATA_HOME: path.join(profile, 'data') };
      delete env.XDG_RUNTIME_DIR;
      delete env.WAYLAND_DISPLAY;
      if (which === 'chromium') {
        browser = await launchChromium(profile, audio, args, env);
      } else if (which === 'firefox') {
        browser = await launchFirefox(profile, env);
      } else {
        browser = await webkit.launch({ env, windowSize });
      }
      browser.display = display.name;
    }
  } catch (error) {
    await cleanUp();
    throw error;
  }
  browser.engine = which;
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      await cleanUp();
    }
  };
  return browser;
}

// Chromium headless, or with a window where env names a display.
async function launchChromium(profile, audio, args, env) {
  const browserArgs = [
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
    ...args,
  ];
  // Chromium's sandbox refuses to start as root; any other user keeps it.
  if (process.getuid?.() === 0) {
    browserArgs.push('--no-sandbox');
  }
  if (env !== null) {
    browserArgs.push(`--window-size=${windowSize.width},${windowSize.height}`, '--window-position=0,0');
  }
  return puppeteer.launch({
    executablePath: chromiumPath,
    headless: env === null,
    ...(env === null ? {} : { env }),
    args: browserArgs,
    ignoreDefaultArgs: audio ? ['--mute-audio'] : [],
    protocolTimeout: 300000,
  });
}

// Firefox with a window (headless Firefox has no WebGL on a machine without a GPU), its profile
// made by puppeteer below profile; WebGL on Mesa's software rasterizer.
async function launchFirefox(profile, env) {
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: firefoxPath,
    headless: false,
    env,
    args: [`--width=${windowSize.width}`, `--height=${windowSize.height}`],
    extraPrefsFirefox: {
      // No first-run pages, no updates, no telemetry, no blocked sound.
      'browser.shell.checkDefaultBrowser': false,
      'app.update.enabled': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'toolkit.telemetry.reportingpolicy.firstRun': false,
      'media.autoplay.default': 0,
      // WebGL on the software rasterizer, which Firefox would otherwise refuse.
      'webgl.force-enabled': true,
      'webgl.disabled': false,
      // Fullscreen without the transition's animation and the warning that covers the page.
      'full-screen-api.transition-duration.enter': '0 0',
      'full-screen-api.transition-duration.leave': '0 0',
      'full-screen-api.warning.timeout': 0,
    },
    protocolTimeout: 300000,
  });
}

// Opens url in a new page of browser and keeps what the page says: console messages
// ({ type, text }) and uncaught errors. Resolves to { page, console, errors }.
async function openPage(browser, url, { viewport = { width: 1024, height: 768 } } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const messages = [];
  const errors = [];
  page.on('console', (message) => messages.push({ type: message.type(), text: message.text() }));
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url, { waitUntil: 'load' });
  return { page, console: messages, errors };
}

// Runs body(context) with a server and a browser that are closed afterwards, pass or fail.
// context: { server, browser, open(pathOnServer, options) }.
async function withBrowser({ server: serverOptions, browser: browserOptions } = {}, body) {
  // WebDriver's classic protocol tells nothing of the console: in WebKit the page keeps what it
  // says for the driver to collect.
  const which = browserOptions?.engine || engine;
  const server = await startServer(which === 'webkit'
    ? { ...serverOptions, headScript: webkit.consoleScript + (serverOptions?.headScript || '') }
    : serverOptions);
  let browser = null;
  try {
    browser = await launchBrowser(browserOptions);
    const open = (pathOnServer, options) => openPage(browser, server.origin + pathOnServer, options);
    return await body({ server, browser, open });
  } finally {
    if (browser !== null) {
      await browser.close();
    }
    await server.close();
  }
}

// Holds key down for keyHoldMs (or holdMs), then lets it go.
async function tapKey(page, key, holdMs = keyHoldMs) {
  await page.keyboard.down(key);
  try {
    await new Promise((resolve) => setTimeout(resolve, holdMs));
  } finally {
    await page.keyboard.up(key);
  }
}

// Where the page's viewport lies on its windowed browser's X screen (device pixels): { x, y },
// found by covering the viewport with a marker's colour and looking for it on the screen (the
// browsers' bars, and an emulated viewport smaller than the window, place it differently in
// each engine). A window that has just opened or changed may not have reached the X screen
// yet: the screen is looked at again every markerLookMs until markerDeadlineMs after the
// marker was put up, and only then is the viewport given up.
const markerColour = [255, 0, 255];
const markerDeadlineMs = 5000;
const markerLookMs = 100;
async function viewportOnScreen(browser, page) {
  await page.evaluate((colour) => new Promise((resolve) => {
    const marker = document.createElement('div');
    marker.id = 'lf-test-marker';
    marker.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;' +
      `z-index:2147483647;background:rgb(${colour.join(',')})`;
    document.documentElement.appendChild(marker);
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 100)));
  }), markerColour);
  try {
    return await findOnScreen(() => grabScreen(browser.display, { x: 0, y: 0, ...screenSize }),
      markerColour, markerDeadlineMs, markerLookMs);
  } finally {
    await page.evaluate(() => document.getElementById('lf-test-marker').remove());
  }
}

// The first pixel of colour ([r, g, b]) on the screens grab() resolves to ({ width, height,
// rgb }), as { x, y }: grabbed again every lookMs until deadlineMs have passed, then an error
// that says how long and how often it was looked for.
async function findOnScreen(grab, colour, deadlineMs, lookMs) {
  const deadline = Date.now() + deadlineMs;
  for (let looks = 1; ; ++looks) {
    const { width, height, rgb } = await grab();
    for (let i = 0; i < width * height; ++i) {
      if (rgb[i * 3] === colour[0] && rgb[i * 3 + 1] === colour[1] &&
          rgb[i * 3 + 2] === colour[2]) {
        return { x: i % width, y: Math.floor(i / width) };
      }
    }
    if (Date.now() >= deadline) {
      throw new Error(`the viewport is nowhere on the screen: looked ${looks} times over ` +
        `${deadlineMs} ms`);
    }
    await new Promise((resolve) => setTimeout(resolve, lookMs));
  }
}

// What is on screen in clip (page coordinates) of a windowed browser's page, as the X screen
// shows it (WebKit's WebDriver screenshots leave WebGL black): { width, height, rgb }, 8-bit
// RGB rows top first. origin is viewportOnScreen's answer, asked again when not given.
async function screenPicture(browser, page, clip, origin = null) {
  const at = origin || await viewportOnScreen(browser, page);
  return grabScreen(browser.display, { x: at.x + Math.round(clip.x), y: at.y + Math.round(clip.y),
    width: clip.width, height: clip.height });
}

// Grabs clip (page coordinates) of a windowed browser's page from its X screen fps times a
// second, handing each picture to onPicture(rgb, at) (display.js's startCapture). Resolves to
// { stop() }.
async function captureScreen(browser, page, clip, fps, onPicture) {
  const at = await viewportOnScreen(browser, page);
  return startCapture(browser.display, { x: at.x + Math.round(clip.x), y: at.y + Math.round(clip.y),
    width: clip.width, height: clip.height }, fps, onPicture);
}

// Resolves once the page's program runs (its main has been called), within timeoutMs.
async function programStarted(page, timeoutMs) {
  await page.waitForFunction(() => window.Module && window.Module.calledRun === true,
    { timeout: timeoutMs });
}

// Chromium's screencast of a page: each picture its compositor makes, as a PNG, with the
// compositor's own time stamp (atMs, ms on the page's epoch-based clock). Resolves to
// { stop() }, which resolves to the pictures [{ png, atMs }] so far. It takes what the
// compositor shows without reading the page's canvas back, so the page draws at its own rate.
async function startScreencast(page) {
  const session = await page.createCDPSession();
  const shots = [];
  session.on('Page.screencastFrame', (frame) => {
    shots.push({ png: Buffer.from(frame.data, 'base64'), atMs: frame.metadata.timestamp * 1000 });
    session.send('Page.screencastFrameAck', { sessionId: frame.sessionId }).catch(() => {});
  });
  await session.send('Page.startScreencast', { format: 'png', everyNthFrame: 1 });
  return {
    stop: async () => {
      await session.send('Page.stopScreencast');
      await session.detach();
      return shots;
    },
  };
}

module.exports = { webBuild, siteDir, testPagesDir, engine, engines, keyHoldMs, startServer,
  launchBrowser, openPage, withBrowser, tapKey, viewportOnScreen, findOnScreen, screenPicture,
  captureScreen, startScreencast, programStarted };
