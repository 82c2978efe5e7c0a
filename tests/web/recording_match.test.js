// The searches in a recording, on recordings made here from a made track. The first music
// heard: past the gaps a browser's stream leaves as it starts, where a fixed handful of tries
// finds none without one; and never where the music heard first lies further into the track
// than the limit, whatever silence the output inserted after it. A seek's jump forward: at the
// first frame of its target, past the music a stream's underrun delays or skips a little, and
// never for a jump back.
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const { rateHz, channels, firstMusicHeard, jumpHeardAt } = require('./sound_server');

const ms = (value) => Math.round((value * rateHz) / 1000);
const options = { limitFrames: ms(100), count: 1024, tolerance: 2, searchFrames: ms(1000) };

// Two seconds of noise within ±3000, the same on every run, without a silent sample.
function madeTrack() {
  const track = new Int16Array(ms(2000) * channels);
  let seed = 12345;
  for (let i = 0; i < track.length; ++i) {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    track[i] = ((seed >>> 8) % 6000) - 3000 || 1;
  }
  return track;
}

// A recording of pieces, in order: { silence: frames } or { from: track frame, frames }, each
// track sample off by one step (the output's conversion). Also gives where each track piece
// begins: [recorded frame, track frame].
function madeRecording(track, pieces) {
  const frames = pieces.reduce((sum, p) => sum + (p.silence ?? p.frames), 0);
  const recording = new Int16Array(frames * channels);
  const starts = [];
  let at = 0;
  for (const p of pieces) {
    if (p.silence === undefined) {
      starts.push([at, p.from]);
      for (let i = 0; i < p.frames * channels; ++i) {
        recording[at * channels + i] = track[p.from * channels + i] + 1;
      }
    }
    at += p.silence ?? p.frames;
  }
  return { recording, starts };
}

// The track frame that recorded frame `at` holds, by the pieces' starts.
function trackFrameOf(starts, at) {
  const [pieceAt, from] = starts.filter(([begins]) => begins <= at).at(-1);
  return from + at - pieceAt;
}

// Each case: the recording's pieces, and the first music heard found at recorded frame firstAt
// past gapFrames of gaps (null: none found).
const cases = [
  { name: 'the track from its start, no gap: matched at the first sound',
    pieces: [{ silence: ms(300) }, { from: 0, frames: ms(1000) }], firstAt: ms(300),
    gapFrames: 0 },
  // Near what Firefox's stream left at a load of 12 (104 ms of silence from 16 ms after the first
  // sound, 15 ms from 167 ms), 2 ms of music lost at each: every stretch of 1024 frames that
  // begins a multiple of 1024 frames after the first sound, up to the eighth, holds a gap.
  { name: 'gaps as the stream starts, a little music lost at each: matched past them',
    pieces: [{ silence: ms(300) }, { from: 0, frames: ms(16) }, { silence: ms(104) },
      { from: ms(18), frames: ms(30) }, { silence: ms(15) }, { from: ms(50), frames: ms(800) }],
    firstAt: ms(300) + ms(16) + ms(104), gapFrames: ms(104) },
  { name: 'the music heard first 150 ms into the track: none', pieces: [{ silence: ms(300) },
    { from: ms(150), frames: ms(1000) }], firstAt: null },
  // Silence the output inserted is no music heard: 120 ms of it do not make up for 150 ms lost.
  { name: 'the music heard first 150 ms into the track, 120 ms of gaps after it: none',
    pieces: [{ silence: ms(300) }, { from: ms(150), frames: ms(10) }, { silence: ms(60) },
      { from: ms(160), frames: ms(10) }, { silence: ms(60) }, { from: ms(170), frames: ms(800) }],
    firstAt: null },
  { name: 'silence alone: none', pieces: [{ silence: ms(1500) }], firstAt: null },
];

test('the first music heard in a recording', async (t) => {
  const track = madeTrack();
  for (const c of cases) {
    await t.test(c.name, () => {
      const { recording, starts } = madeRecording(track, c.pieces);
      const found = firstMusicHeard(recording, track, options);
      if (c.firstAt === null) {
        assert.equal(found, null);
        return;
      }
      assert.notEqual(found, null);
      assert.equal(found.first, c.pieces[0].silence);
      assert.equal(found.at, c.firstAt);
      assert.equal(found.trackFrame, trackFrameOf(starts, found.at));
      assert.equal(found.gapFrames, c.gapFrames);
    });
  }
});

// Each case: the recording's pieces, and where a jump forward of 200 ms or more is heard from
// recorded frame 0 on, before recorded frame `until` where given (null: none).
const jumpCases = [
  { name: 'a jump 400 ms forward: at its first frame',
    pieces: [{ from: 0, frames: ms(300) }, { from: ms(700), frames: ms(500) }], heardAt: ms(300) },
  { name: 'the music delayed by a gap, then skipped 20 ms past a shorter one: none',
    pieces: [{ from: 0, frames: ms(300) }, { silence: ms(60) }, { from: ms(300), frames: ms(200) },
      { silence: ms(30) }, { from: ms(520), frames: ms(500) }], heardAt: null },
  { name: 'a gap, then a jump forward after it: at the jump',
    pieces: [{ from: 0, frames: ms(300) }, { silence: ms(60) }, { from: ms(300), frames: ms(200) },
      { from: ms(1000), frames: ms(500) }], heardAt: ms(560) },
  { name: 'a jump forward past the frame looked at until: none',
    pieces: [{ from: 0, frames: ms(300) }, { from: ms(700), frames: ms(500) }], until: ms(250),
    heardAt: null },
  { name: 'a jump 400 ms back: none',
    pieces: [{ from: ms(800), frames: ms(300) }, { from: ms(700), frames: ms(500) }],
    heardAt: null },
];

test("a seek's jump forward in a recording", async (t) => {
  const track = madeTrack();
  for (const c of jumpCases) {
    await t.test(c.name, () => {
      const { recording } = madeRecording(track, c.pieces);
      assert.equal(jumpHeardAt(recording, track, 0, ms(200), 2, c.until), c.heardAt);
    });
  }
});
