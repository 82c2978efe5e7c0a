// The browser tests' side of the project's server starters (scripts/xvfb.sh,
// scripts/sound-servers.sh): a starter run as a child that says on its standard output when
// its server is ready, and is stopped by its own process id.
'use strict';

const { spawn } = require('node:child_process');

// Runs command with args (spawn options: env) and hands what it has said so far to
// ready(said), which gives null until the server is ready and then its description. Resolves
// to { ready (that description), stop() } or rejects after timeoutMs or once the starter ends,
// with its standard error and what (the server's name).
function startAnnounced(what, command, args, options, ready, timeoutMs) {
  const child = spawn(command, args, { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  let said = '';
  child.stderr.on('data', (chunk) => { log += chunk; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill();
      reject(new Error(`${what} did not start:\n${log}`));
    }, timeoutMs);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} ended (${code}):\n${log}`));
    });
    child.stdout.on('data', (chunk) => {
      said += chunk;
      const description = ready(said);
      if (description === null) {
        return;
      }
      clearTimeout(timer);
      child.removeAllListeners('exit');
      resolve({
        ready: description,
        stop: () => new Promise((done) => {
          if (child.exitCode !== null) {
            done();
            return;
          }
          child.once('exit', () => done());
          child.kill();
        }),
      });
    });
  });
}

module.exports = { startAnnounced };
