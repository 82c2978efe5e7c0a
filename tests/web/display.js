// The windowed browsers' X displays: an Xvfb of its own on a free display number, and the
// pictures on its screen, grabbed through ffmpeg's X11 grabber.
'use strict';

const { execFile, spawn } = require('node:child_process');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { startAnnounced } = require('./starter');

// How long an Xvfb may take to say which display it took (ms).
const startTimeoutMs = 30000;

// The project's one X server starter: it becomes the server, and says the display it took on
// its standard output.
const xvfbScript = path.resolve(__dirname, '../../scripts/xvfb.sh');

// Starts an Xvfb with one screen of size (24-bit), without listening on TCP. Resolves to
// { name (":N"), stop() }.
async function startDisplay(size) {
  const server = await startAnnounced('Xvfb', 'bash',
    [xvfbScript, `${size.width}x${size.height}x24`, '-noreset'], {},
    (said) => (said.includes('\n') ? `:${said.trim()}` : null), startTimeoutMs);
  return { name: server.ready, stop: server.stop };
}

// The pixels of rect { x, y, width, height } of display's screen: { width, height, rgb },
// 8-bit RGB rows top first.
function grabScreen(display, rect) {
  return new Promise((resolve, reject) => {
    execFile('ffmpeg', ['-v', 'error', '-f', 'x11grab', '-draw_mouse', '0', '-video_size',
      `${rect.width}x${rect.height}`, '-i', `${display}+${rect.x},${rect.y}`, '-frames:v', '1',
      '-f', 'rawvideo', '-pix_fmt', 'rgb24', 'pipe:'],
    { encoding: 'buffer', maxBuffer: rect.width * rect.height * 3 + 1024 }, (error, stdout, stderr) => {
      if (error || stdout.length !== rect.width * rect.height * 3) {
        reject(new Error(`grabbing ${JSON.stringify(rect)} of ${display}: ${error || ''} ${stderr}`));
        return;
      }
      resolve({ width: rect.width, height: rect.height, rgb: stdout });
    });
  });
}

// Grabs rect of display's screen fps times a second until stop(), handing each picture to
// onPicture(rgb, at) as it arrives, at on the test's clock (the epoch-based performance time,
// ms). stop() resolves once the grabber has ended.
function startCapture(display, rect, fps, onPicture) {
  const grabber = spawn('ffmpeg', ['-v', 'error', '-f', 'x11grab', '-draw_mouse', '0',
    '-framerate', String(fps), '-video_size', `${rect.width}x${rect.height}`,
    '-i', `${display}+${rect.x},${rect.y}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', 'pipe:'],
  { stdio: ['ignore', 'pipe', 'pipe'] });
  const size = rect.width * rect.height * 3;
  let pending = [];
  let pendingBytes = 0;
  let log = '';
  grabber.stderr.on('data', (chunk) => { log = (log + chunk).slice(-2000); });
  grabber.stdout.on('data', (chunk) => {
    const at = performance.timeOrigin + performance.now();
    pending.push(chunk);
    pendingBytes += chunk.length;
    while (pendingBytes >= size) {
      const all = Buffer.concat(pending);
      onPicture(all.subarray(0, size), at);
      pending = [all.subarray(size)];
      pendingBytes -= size;
    }
  });
  return {
    stop: () => new Promise((done) => {
      if (grabber.exitCode !== null) {
        done(log);
        return;
      }
      grabber.once('exit', () => done(log));
      grabber.kill('SIGINT');
    }),
  };
}

module.exports = { startDisplay, grabScreen, startCapture };
