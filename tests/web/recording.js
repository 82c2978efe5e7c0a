// What the sound tests hear: a PulseAudio server of the test's own with one null sink, and the
// sink's monitor recorded in small fragments stamped on the test's clock.
'use strict';

const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { performance } = require('node:perf_hooks');

const rateHz = 44100;
const channels = 2;

function wait(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// A PulseAudio server with one null sink, in a scratch folder of its own. Resolves to
// { env, stop() }; env names the server for the programs that are to play or record on it.
async function startSoundServer(scratch) {
  const runtime = path.join(scratch, 'run');
  fs.mkdirSync(runtime, { mode: 0o700 });
  const socket = path.join(runtime, 'pulse.sock');
  const env = { ...process.env, HOME: scratch, XDG_RUNTIME_DIR: runtime,
    PULSE_SERVER: `unix:${socket}` };
  const server = spawn('pulseaudio', ['--daemonize=no', '-n', '--exit-idle-time=-1',
    '--use-pid-file=no', '--disallow-exit',
    '-L', `module-null-sink sink_name=null rate=${rateHz} channels=${channels} format=s16le`,
    '-L', `module-native-protocol-unix auth-anonymous=1 socket=${socket}`],
  { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  server.stderr.on('data', (chunk) => { log += chunk; });
  for (let i = 0; i < 100; ++i) {
    try {
      execFileSync('pactl', ['info'], { env, stdio: 'ignore' });
      return {
        env,
        stop: () => new Promise((done) => {
          server.once('exit', () => done());
          server.kill();
        }),
      };
    } catch (error) {
      await wait(100);
    }
  }
  server.kill();
  throw new Error(`the sound server did not start:\n${log}`);
}

// Records the sink's monitor in small fragments, each stamped with its arrival (ms on the
// test's clock, the epoch-based performance time). firstSoundMs() gives the arrival of the
// first fragment that is not silence so far (null before one), less the frames that followed
// its first sound in it; reached(level) whether any sample so far reaches level. stop() resolves to { samples, arrivals }, arrivals as [frames
// received so far, time].
function startRecording(env) {
  const recorder = spawn('parec', ['-d', 'null.monitor', '--raw', '--format=s16le',
    `--rate=${rateHz}`, `--channels=${channels}`, '--latency-msec=5'],
  { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const chunks = [];
  const arrivals = [];
  let bytes = 0;
  let firstSound = null;
  recorder.stdout.on('data', (chunk) => {
    const now = performance.timeOrigin + performance.now();
    chunks.push(chunk);
    bytes += chunk.length;
    arrivals.push([bytes / (2 * channels), now]);
    if (firstSound === null) {
      for (let i = 0; i + 1 < chunk.length; i += 2) {
        if (chunk.readInt16LE(i) !== 0) {
          firstSound = now - ((chunk.length - i) * 1000) / (2 * channels * rateHz);
          break;
        }
      }
    }
  });
  return {
    firstSoundMs: () => firstSound,
    reached: (level) => chunks.some((chunk) => {
      for (let i = 0; i + 1 < chunk.length; i += 2) {
        if (Math.abs(chunk.readInt16LE(i)) >= level) {
          return true;
        }
      }
      return false;
    }),
    stop: () => new Promise((done) => {
      recorder.once('exit', () => {
        const all = Buffer.concat(chunks);
        const frames = Math.floor(all.length / (2 * channels));
        const samples = new Int16Array(frames * channels);
        for (let i = 0; i < samples.length; ++i) {
          samples[i] = all.readInt16LE(2 * i);
        }
        done({ samples, arrivals });
      });
      recorder.kill();
    }),
  };
}

module.exports = { rateHz, channels, wait, startSoundServer, startRecording };
