// The sound library's contract suite against the page's output, run as run-sound.sh runs it
// against each Linux output: a PulseAudio server of the test's own with a null sink, on which
// headless Chromium plays (unmuted, its audio let start without a gesture), the sink's monitor
// recorded and each piece handed to the page as it arrives, where the suite reads it as its
// recording (sound_contract.html). The fixture track is made as the other runners make it, by
// write_fixture_wav (LANTERNFALL_FIXTURE_WRITER) and the host's lame. Every case passes or says why it
// cannot hold in a page, and the page reports no error.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { testPagesDir, withBrowser } = require('../web/harness');
const { startSoundServer, startRecording } = require('../web/sound_server');

const suiteTimeoutMs = 300000;

// What the runner tells the suite of this output (the names of sound_contract_test.cpp). What
// the worklet plays passes through the browser's own output stream to the server before the
// monitor has it, and the recording reaches the page in the recorder's 5 ms fragments, handed
// over between the suite's polls: the position was seen from 15 ms behind to 19 ms ahead of the
// recording, at most 31 ms apart in one case. A seek drops the worklet's queue at once; the
// browser's stream plays out what it holds: with the page's 1152-frame buffers (80 ms of
// output latency reported) the seek's first sample came 80 to 219 ms after the recording's
// length at the seek over four runs on a machine loaded to 60 to 80, 19 of 24 below 110 ms (33
// to 46 ms with the 512-frame buffers of "interactive").
const names = {
  LANTERNFALL_SOUND_DEVICE: 'web',
  LANTERNFALL_EXPECT_OUTPUT: 'web',
  LANTERNFALL_POSITION_LEAD_MS: '40',
  LANTERNFALL_POSITION_LAG_MS: '30',
  LANTERNFALL_POSITION_SPREAD_MS: '50',
  LANTERNFALL_SEEK_HEARD_MS: '150',
};

// Hands the recording's pieces to the page in order, one evaluation at a time: those that come
// while one is on its way go together in the next. flush() resolves once all are in.
function pieceCourier(page) {
  let waiting = [];
  let sending = Promise.resolve();
  let failure = null;
  const send = () => {
    const bytes = Buffer.concat(waiting);
    waiting = [];
    return page.evaluate((base64) => window.lfRecorded(base64), bytes.toString('base64'))
      .catch((error) => { failure = failure || error; });
  };
  return {
    hand: (piece) => {
      waiting.push(piece);
      if (waiting.length === 1) {
        sending = sending.then(() => (waiting.length > 0 ? send() : null));
      }
    },
    flush: async () => {
      await sending;
      if (failure !== null) {
        throw failure;
      }
    },
  };
}

test('the page output keeps the sound library contract', async () => {
  const writer = process.env.LANTERNFALL_FIXTURE_WRITER;
  assert.ok(writer, 'LANTERNFALL_FIXTURE_WRITER names the fixture writer');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'lanternfall-sound-contract-'));
  let sound = null;
  try {
    const fixtureDir = path.join(scratch, 'fixture');
    fs.mkdirSync(fixtureDir);
    execFileSync(writer, [path.join(fixtureDir, 'fixture.wav')]);
    execFileSync('lame', ['--quiet', '--cbr', '-b', '320', path.join(fixtureDir, 'fixture.wav'),
      path.join(fixtureDir, 'fixture.mp3')]);
    sound = await startSoundServer(scratch);
    // Chromium plays on the server the environment names.
    process.env.PULSE_SERVER = sound.env.PULSE_SERVER;
    const mounts = { '/': testPagesDir, '/fixture/': fixtureDir };
    const browser = { audio: true, args: ['--autoplay-policy=no-user-gesture-required'] };
    await withBrowser({ server: { mounts }, browser }, async ({ open }) => {
      const query = new URLSearchParams(names).toString();
      const { page, console: messages, errors } = await open(`/sound_contract.html?${query}`);
      const courier = pieceCourier(page);
      const recording = startRecording(sound.env, courier.hand);
      try {
        await page.waitForFunction(() => window.lfTestsFailed !== undefined,
          { timeout: suiteTimeoutMs, polling: 1000 });
      } finally {
        await recording.stop();
        await courier.flush();
      }
      const failed = await page.evaluate(() => window.lfTestsFailed);
      const output = messages.map((m) => m.text).join('\n');
      // What the suite measured, for the log.
      for (const line of output.split('\n')) {
        if (/ahead of the recording|the seek's first sample|ran dry|SKIPPED \]/.test(line)) {
          console.log(line);
        }
      }
      assert.match(output, /\[  PASSED  \] \d+ tests?\./, output);
      assert.equal(failed, 0, output);
      assert.deepEqual(errors, []);
    });
  } finally {
    if (sound !== null) {
      await sound.stop();
    }
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
