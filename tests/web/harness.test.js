// The harness's search for the viewport's marker on a windowed browser's screen, on screens
// made here: a window that reaches the screen a few looks late is still found, and one that
// never does is given up at the deadline, with how long it was looked for.
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const { findOnScreen } = require('./harness');

const marker = [255, 0, 255];
const width = 8;
const height = 6;

// A grab that shows a blank screen for its first `blankLooks` grabs and the marker's colour
// from pixel (x, y) on afterwards, counting its grabs.
function lateScreen(blankLooks, at) {
  const grab = async () => {
    grab.looks += 1;
    const rgb = Buffer.alloc(width * height * 3, 40);
    if (grab.looks > blankLooks) {
      for (let i = at.y * width + at.x; i < width * height; ++i) {
        rgb.set(marker, i * 3);
      }
    }
    return { width, height, rgb };
  };
  grab.looks = 0;
  return grab;
}

test('the marker is looked for again until it reaches the screen', async () => {
  const grab = lateScreen(3, { x: 5, y: 2 });
  assert.deepEqual(await findOnScreen(grab, marker, 2000, 10), { x: 5, y: 2 });
  assert.equal(grab.looks, 4);
});

test('a marker that never reaches the screen is given up at the deadline', async () => {
  const grab = lateScreen(Infinity, { x: 0, y: 0 });
  const started = Date.now();
  await assert.rejects(findOnScreen(grab, marker, 300, 20),
    /the viewport is nowhere on the screen: looked \d+ times over 300 ms/);
  assert.ok(Date.now() - started >= 300, `gave up after ${Date.now() - started} ms`);
  assert.ok(grab.looks > 1, `looked ${grab.looks} times`);
});
