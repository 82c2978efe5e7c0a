// A page made slow on purpose, as a slow or busy machine makes it: a script for the head of the
// page that keeps the page's thread busy in each animation frame's drawing, so that the page
// draws about fps frames a second whatever the engine and the machine (as long as the machine
// alone is not slower still).
'use strict';

// The script: at the first WebGL clear of each animation frame (the frame's drawing has begun,
// its clock sampled) the page's thread spins until busyShare of the frame period has passed
// since the animation frame's time stamp; the drawing then goes on and the frame is handed over
// at the next turn of the display after that. The spin ends short of the whole period so that
// the page's next animation frame, which comes at a turn of the display, falls near the period.
const busyShare = 0.85;
function slowFrameScript(fps) {
  const busyMs = (busyShare * 1000) / fps;
  return `(() => {
    const busyMs = ${busyMs};
    let frameMs = null;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => request((ms) => {
      frameMs = ms;
      callback(ms);
    });
    const spin = (clear) => function (mask) {
      if (frameMs !== null) {
        const until = frameMs + busyMs;
        frameMs = null;
        while (performance.now() < until) {
          // The frame's work.
        }
      }
      return clear.call(this, mask);
    };
    for (const type of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
      if (type) {
        type.prototype.clear = spin(type.prototype.clear);
      }
    }
  })();`;
}

module.exports = { slowFrameScript };
