// The page's decoder, which decodes the track in pieces while the music plays: what it gives,
// read through from frame 0 and from a target sought before the pieces there were in, is the
// browser's decode of the whole track with the encoder's delay and padding cut, sample for
// sample.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');
const { siteDir, testPagesDir, withBrowser } = require('./harness');
const { mixingRateHz, trackFile } = require('../support/names');

const doneTimeoutMs = 120000;

test('the music decoded in pieces is the whole decode, from the start and after a seek', async () => {
  const mounts = { '/': testPagesDir, '/data': path.join(siteDir, 'data') };
  await withBrowser({ server: { mounts } }, async ({ open }) => {
    const { page, errors } = await open('/decoder_page.html');
    await page.waitForFunction(() => window.Module.decoderPage?.done !== undefined,
      { timeout: doneTimeoutMs, polling: 100 });
    const result = await page.evaluate(async (trackFile, mixingRateHz) => {
      const seen = window.Module.decoderPage;
      if (!seen.done) {
        return { done: false };
      }
      // The whole music frames, decoded in one go at the mixing rate, cut as the decoder cuts.
      const file = await (await fetch(`data/${trackFile}`)).arrayBuffer();
      const whole = await new OfflineAudioContext(2, 1, mixingRateHz)
        .decodeAudioData(file.slice(seen.audioStart));
      const skip = seen.skipFrames;
      const length = seen.lengthFrames >= 0 ? Math.min(seen.lengthFrames, whole.length - skip)
        : whole.length - skip;
      const channels = [whole.getChannelData(0), whole.getChannelData(1)];
      const sample = (v) => {
        const s = Math.round(v < 0 ? v * 32768 : v * 32767);
        return s > 32767 ? 32767 : s < -32768 ? -32768 : s;
      };
      // Each read against the whole decode: how many samples differ, and the first that does.
      const reads = seen.reads.map(({ from, samples, waits }) => {
        let differing = 0;
        let first = -1;
        for (let i = 0; i < samples.length; ++i) {
          const expected = sample(channels[i % 2][skip + from + (i >> 1)]);
          if (samples[i] !== expected) {
            differing += 1;
            first = first < 0 ? i >> 1 : first;
          }
        }
        return { from, frames: samples.length / 2, waits, differing, first };
      });
      return { done: true, length, decoderLength: seen.length, reads };
    }, trackFile, mixingRateHz);
    assert.ok(result.done, 'the decoder opened over the track');
    assert.equal(result.decoderLength, result.length);
    const [far, all] = result.reads;
    // The far target's pieces were not in when it was sought: the read waited for them.
    assert.ok(far.waits > 0, 'the far read found its piece not decoded yet');
    assert.equal(far.frames, 2 * mixingRateHz);
    assert.equal(all.frames, result.length);
    for (const read of result.reads) {
      assert.equal(read.differing, 0,
        `${read.differing} samples differ from frame ${read.from}, the first at +${read.first}`);
    }
    assert.deepEqual(errors, []);
  });
});
