// The browser tests' common ground: a static http server over the built page, and Debian's
// Chromium, headless, with WebGL on SwiftShader, driven through puppeteer-core.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

// The web build's tree: LF_WEB_BUILD, else build-web/ at the project's root.
const webBuild = process.env.LF_WEB_BUILD || path.resolve(__dirname, '../../build-web');
// The page as a static host serves it, and the pages of the tests.
const siteDir = path.join(webBuild, 'site');
const testPagesDir = path.join(webBuild, 'test-pages');

const chromiumPath = process.env.LF_CHROMIUM || '/usr/bin/chromium';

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
// port of the loopback interface. Paths in `missing` answer 404 as if absent. Resolves to
// { origin, requests, close() }; requests lists every path asked for, in order.
function startServer({ mounts = { '/': siteDir }, missing = [] } = {}) {
  const requests = [];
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
    response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store',
      'Content-Length': fs.statSync(file).size });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const origin = `http://127.0.0.1:${server.address().port}`;
      resolve({
        origin,
        requests,
        close: () => new Promise((done) => {
          server.closeAllConnections?.();
          server.close(() => done());
        }),
      });
    });
  });
}

// Launches Chromium headless in a profile directory of its own, which close() removes. With
// audio, the browser's sound is not muted (it plays on whatever PulseAudio server the
// environment names). Resolves to the puppeteer Browser, whose close() also removes the profile.
async function launchBrowser({ audio = false, args = [] } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'lanternfall-chromium-'));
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
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: chromiumPath,
      headless: true,
      args: browserArgs,
      ignoreDefaultArgs: audio ? ['--mute-audio'] : [],
      protocolTimeout: 300000,
    });
  } catch (error) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      fs.rmSync(profile, { recursive: true, force: true });
    }
  };
  return browser;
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
  const server = await startServer(serverOptions);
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

module.exports = { webBuild, siteDir, testPagesDir, startServer, launchBrowser, openPage, withBrowser };
