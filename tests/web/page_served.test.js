// The page from a static host: everything it loads comes from its own origin, the program and
// the data files arrive with the types a browser needs, and the program starts.
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const { withBrowser, programStarted } = require('./harness');
const { dataFiles } = require('../support/names');

const startTimeoutMs = 60000;

test('the page loads from its own origin alone and starts its program', async () => {
  await withBrowser({}, async ({ server, browser }) => {
    const page = await browser.newPage();
    const requested = [];
    const types = new Map();
    page.on('request', (request) => requested.push(request.url()));
    page.on('response', (response) => {
      types.set(new URL(response.url()).pathname, response.headers()['content-type']);
    });
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(server.origin + '/', { waitUntil: 'load' });
    await programStarted(page, startTimeoutMs);

    const foreign = requested.filter((url) => !url.startsWith(server.origin + '/'));
    assert.deepEqual(foreign, []);
    for (const name of dataFiles) {
      assert.ok(server.requests.includes('/data/' + name), `data/${name} was fetched`);
    }
    // Streaming compilation takes the program only with its own type.
    assert.equal(types.get('/lanternfall.wasm'), 'application/wasm');
    assert.match(types.get('/lanternfall.js'), /^text\/javascript/);
    assert.deepEqual(errors, []);
  });
});
