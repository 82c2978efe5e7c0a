// The show's window in the page as viewports of every size show it: the picture in the
// middle both ways, at its own 800 x 600 where that fits, scaled down with its aspect kept
// where it does not, never scaled up, and all of it on screen with nothing to scroll.
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const { withBrowser } = require('./harness');
const { idNo, showWidth, showHeight } = require('./page_facts');

const stepTimeoutMs = 60000;
// Half a pixel either way for centring, and for the scaled size.
const slack = 0.5;

const viewports = [
  { width: 800, height: 500 },
  { width: 480, height: 640 },
  { width: 1920, height: 1080 },
];

test('the windowed picture fits the page: centred, aspect kept, never cut off or enlarged',
  async () => {
    await withBrowser({}, async ({ open }) => {
      for (const viewport of viewports) {
        const { page } = await open('/', { viewport });
        await page.waitForSelector('dialog.lf-box[open]', { timeout: stepTimeoutMs });
        await page.click(`dialog.lf-box[open] button[data-answer="${idNo}"]`);
        await page.waitForSelector('#lf-screen canvas:not(.lf-hidden)', { timeout: stepTimeoutMs });
        const seen = await page.evaluate(() => {
          const canvas = document.querySelector('#lf-screen canvas:not(.lf-hidden)');
          const box = canvas.getBoundingClientRect();
          const root = document.documentElement;
          return { x: box.x, y: box.y, width: box.width, height: box.height,
            pixels: [canvas.width, canvas.height], viewport: [innerWidth, innerHeight],
            scroll: [root.scrollWidth, root.scrollHeight] };
        });
        const at = `${viewport.width} x ${viewport.height}: ${JSON.stringify(seen)}`;
        assert.deepEqual(seen.viewport, [viewport.width, viewport.height], at);
        assert.deepEqual(seen.pixels, [showWidth, showHeight], `the window's own size, ${at}`);
        const scale = Math.min(1, viewport.width / showWidth, viewport.height / showHeight);
        assert.ok(Math.abs(seen.width - showWidth * scale) <= slack, `width, ${at}`);
        assert.ok(Math.abs(seen.height - showHeight * scale) <= slack, `height, ${at}`);
        assert.ok(Math.abs(seen.x - (viewport.width - seen.width) / 2) <= slack, `across, ${at}`);
        assert.ok(Math.abs(seen.y - (viewport.height - seen.height) / 2) <= slack, `down, ${at}`);
        assert.ok(seen.x >= 0 && seen.y >= 0 && seen.x + seen.width <= viewport.width &&
          seen.y + seen.height <= viewport.height, `all on screen, ${at}`);
        assert.deepEqual(seen.scroll, seen.viewport, `nothing to scroll, ${at}`);
        await page.close();
      }
    });
  });
