// WebKitGTK's MiniBrowser driven through WebKitWebDriver (WebDriver's classic protocol over
// http): a browser and pages that answer the part of puppeteer's Browser and Page that the tests
// use (newPage, setViewport, goto, evaluate, waitForFunction, waitForSelector, click, keyboard,
// the console and page errors, close). Screenshots are not among them: WebKit's WebDriver
// screenshots leave WebGL black, so the tests look at the X screen instead (harness.js).
'use strict';

const { spawn } = require('node:child_process');
const net = require('node:net');

const driverPath = process.env.LANTERNFALL_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const miniBrowserPath = process.env.LANTERNFALL_MINIBROWSER ||
  '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
// How long the driver may take to listen, and the longest a script in the page may run (ms).
const driverStartMs = 30000;
const scriptTimeoutMs = 600000;
// How often a condition is tried in the page while it is waited for (ms).
const pollMs = 20;

// The keys the tests press, by puppeteer's name, as WebDriver's code points; a single
// character stands for itself.
const keyCodes = { Enter: '\uE007', Escape: '\uE00C', F1: '\uE031', Shift: '\uE008' };

// The page's side: what it says on its console and its uncaught errors, kept for the driver,
// which takes them with each script it runs. Served as the first script of every page.
const consoleScript = `(function() {
  var said = window.__lfConsole = [];
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function(type) {
    var original = console[type];
    console[type] = function() {
      said.push({ type: type, text: Array.prototype.map.call(arguments, String).join(' ') });
      return original.apply(console, arguments);
    };
  });
  window.addEventListener('error', function(event) {
    said.push({ type: 'pageerror', text: String(event.error || event.message) });
  });
  window.addEventListener('unhandledrejection', function(event) {
    said.push({ type: 'pageerror', text: String(event.reason) });
  });
})();`;

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function keyCode(key) {
  if (keyCodes[key] !== undefined) {
    return keyCodes[key];
  }
  if ([...key].length !== 1) {
    throw new Error(`no WebDriver code for the key ${key}`);
  }
  return key;
}

// A command of the session's: resolves to its value, rejects with WebDriver's error.
async function command(base, method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok || (answer.value && answer.value.error)) {
    const { error, message } = answer.value || {};
    throw new Error(`WebDriver ${method} ${route}: ${error} ${message || ''}`);
  }
  return answer.value;
}

class Page {
  constructor(browser, handle) {
    this.browser = browser;
    this.handle = handle;
    this.listeners = { console: [], pageerror: [] };
    this.keyboard = {
      down: (key) => this.actions([{ type: 'keyDown', value: keyCode(key) }]),
      up: (key) => this.actions([{ type: 'keyUp', value: keyCode(key) }]),
      press: (key) => this.actions([{ type: 'keyDown', value: keyCode(key) },
        { type: 'keyUp', value: keyCode(key) }]),
    };
  }

  async session(method, route, body) {
    await this.browser.focus(this);
    return command(this.browser.base, method, `/session/${this.browser.id}${route}`, body);
  }

  on(event, listener) {
    (this.listeners[event] || (this.listeners[event] = [])).push(listener);
    return this;
  }

  // Hands what the page said since the last script to the listeners.
  tell(said) {
    for (const { type, text } of said || []) {
      if (type === 'pageerror') {
        this.listeners.pageerror.forEach((listener) => listener(new Error(text)));
      } else {
        const message = { type: () => (type === 'warn' ? 'warn' : type), text: () => text };
        this.listeners.console.forEach((listener) => listener(message));
      }
    }
  }

  // Runs fn (a function or an expression's source) in the page with args, awaiting what it
  // returns.
  async evaluate(fn, ...args) {
    const body = typeof fn === 'function' ? `(${fn}).apply(null, args)` : `(${fn})`;
    const script = `var done = arguments[arguments.length - 1];
      var args = Array.prototype.slice.call(arguments, 0, -1);
      function drain() {
        var said = window.__lfConsole || [];
        return said.splice(0, said.length);
      }
      Promise.resolve().then(function() { return ${body}; }).then(
        function(value) { done({ value: value === undefined ? null : value, said: drain() }); },
        function(error) { done({ error: String((error && error.stack) || error), said: drain() }); });`;
    const answer = await this.session('POST', '/execute/async', { script, args });
    this.tell(answer && answer.said);
    if (answer && answer.error !== undefined) {
      throw new Error(`in the page: ${answer.error}`);
    }
    return answer === null ? undefined : answer.value;
  }

  // Waits in the page until fn(...args) is truthy; resolves to a handle of its value, as
  // puppeteer's does (jsonValue()).
  async waitForFunction(fn, { timeout = 30000 } = {}, ...args) {
    const source = typeof fn === 'function' ? String(fn) : `function() { return (${fn}); }`;
    const found = await this.evaluate((wanted, limitMs, everyMs, given) => {
      // eslint-disable-next-line no-new-func
      const condition = new Function(`return (${wanted});`)();
      const deadline = performance.now() + limitMs;
      return new Promise((resolve) => {
        const look = () => {
          const value = condition(...given);
          if (value) {
            resolve({ value });
          } else if (performance.now() > deadline) {
            resolve(null);
          } else {
            setTimeout(look, everyMs);
          }
        };
        look();
      });
    }, source, timeout, pollMs, args);
    if (found === null) {
      throw new Error(`waiting for ${source.slice(0, 200)} timed out after ${timeout} ms`);
    }
    return { jsonValue: async () => found.value };
  }

  async waitForSelector(selector, { timeout = 30000 } = {}) {
    await this.waitForFunction((s) => document.querySelector(s) !== null, { timeout }, selector);
    return true;
  }

  async click(selector) {
    const element = await this.session('POST', '/element', { using: 'css selector', value: selector });
    await this.session('POST', `/element/${Object.values(element)[0]}/click`, {});
  }

  async actions(steps) {
    await this.session('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: steps }] });
  }

  // The window sized so that its viewport is width x height.
  async setViewport({ width, height }) {
    const chrome = await this.evaluate(() => [window.outerWidth - window.innerWidth,
      window.outerHeight - window.innerHeight]);
    await this.session('POST', '/window/rect', { x: 0, y: 0, width: width + chrome[0],
      height: height + chrome[1] });
  }

  async goto(url) {
    await this.session('POST', '/url', { url });
  }

  async title() {
    return this.session('GET', '/title');
  }

  async screenshot() {
    throw new Error('WebKit\'s WebDriver screenshots leave WebGL black: look at the X screen');
  }

  async close() {
    const handles = await command(this.browser.base, 'GET',
      `/session/${this.browser.id}/window/handles`);
    if (handles.length > 1) {
      await this.session('DELETE', '/window');
      this.browser.current = null;
    } else {
      await this.goto('about:blank');
    }
    this.browser.pages = this.browser.pages.filter((page) => page !== this);
  }
}

class Browser {
  constructor(driver, base, id) {
    this.driver = driver;
    this.base = base;
    this.id = id;
    this.pages = [];
    this.current = null;
    this.firstHandleFree = true;
  }

  async focus(page) {
    if (this.current !== page) {
      await command(this.base, 'POST', `/session/${this.id}/window`, { handle: page.handle });
      this.current = page;
    }
  }

  async newPage() {
    let handle;
    if (this.firstHandleFree) {
      handle = await command(this.base, 'GET', `/session/${this.id}/window`);
      this.firstHandleFree = false;
    } else {
      ({ handle } = await command(this.base, 'POST', `/session/${this.id}/window/new`,
        { type: 'window' }));
    }
    const page = new Page(this, handle);
    this.pages.push(page);
    return page;
  }

  async version() {
    return 'MiniBrowser';
  }

  async close() {
    try {
      await command(this.base, 'DELETE', `/session/${this.id}`);
    } finally {
      await new Promise((done) => {
        if (this.driver.exitCode !== null) {
          done();
          return;
        }
        this.driver.once('exit', () => done());
        this.driver.kill();
      });
    }
  }
}

// Starts WebKitWebDriver on a free port of the loopback interface with env (DISPLAY and HOME
// among it), and a session of MiniBrowser's with a window of windowSize. Resolves to a Browser.
async function launch({ env, windowSize }) {
  const port = await freePort();
  const driverEnv = { ...env };
  // The web process's sandbox needs user namespaces, which a container's root may not have;
  // as Chromium's, it is left out for root, which loads only the tests' own pages.
  if (process.getuid?.() === 0) {
    driverEnv.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = '1';
  }
  // On an X server without a GPU (Xvfb) the DMA-BUF renderer shows a WebGL canvas's new frames
  // on screen only now and then: the page draws every frame while the screen stands for seconds.
  // The shared-memory renderer shows each one.
  driverEnv.WEBKIT_DISABLE_DMABUF_RENDERER = '1';
  const driver = spawn(driverPath, [`--port=${port}`, '--host=127.0.0.1'],
    { env: driverEnv, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  driver.stderr.on('data', (chunk) => { log = (log + chunk).slice(-4000); });
  const base = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + driverStartMs;
  for (;;) {
    try {
      const status = await command(base, 'GET', '/status');
      if (status.ready !== false) {
        break;
      }
    } catch (error) {
      if (driver.exitCode !== null || Date.now() > deadline) {
        driver.kill();
        throw new Error(`WebKitWebDriver did not start: ${error.message}\n${log}`);
      }
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  try {
    const session = await command(base, 'POST', '/session', { capabilities: { alwaysMatch: {
      'webkitgtk:browserOptions': { binary: miniBrowserPath, args: ['--automation'] },
    } } });
    const browser = new Browser(driver, base, session.sessionId);
    await command(base, 'POST', `/session/${browser.id}/timeouts`,
      { script: scriptTimeoutMs, pageLoad: scriptTimeoutMs });
    await command(base, 'POST', `/session/${browser.id}/window/rect`,
      { x: 0, y: 0, width: windowSize.width, height: windowSize.height });
    return browser;
  } catch (error) {
    driver.kill();
    throw new Error(`${error.message}\n${log}`);
  }
}

module.exports = { launch, consoleScript };
