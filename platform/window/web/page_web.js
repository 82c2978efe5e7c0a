// The page side of the window layer's page backend: the screen element that holds the show's
// canvases and goes fullscreen, the key, focus and visibility events waiting for the message
// queue, the modal boxes as HTML dialogs, the animation-frame wait with the frames' times, the
// line a viewer without WebGL is given, and the notice at the end.
var lfPage = (function () {
  // Events kept for the queue at most; more are dropped (keys typed while nothing reads them).
  var eventLimit = 256;
  // Keys whose browser action the show replaces: help (F1), menu bar (F10), stop (Escape).
  var showKeys = { F1: true, F10: true, Escape: true };

  var events = [];
  var openBoxes = 0;
  var frameWakers = [];
  var screen = null;
  var noViewer = false;
  // The animation frames (performance time, ms, the program's steady clock): the latest one
  // the loop had, and the intervals between the last few in a row. Longer than
  // longestIntervalMs is a turn the page did not get (a hidden page), no interval at all. The
  // display's interval is the shortest interval between animation frames in a row seen since
  // the page loaded (a longer one is a turn the page missed): a page slower than its display in
  // every frame, as on a slow machine, never shows it in its own frames, so the animation frames
  // are timed from the page's load until the show draws. Shorter than shortestIntervalMs is no
  // turn of a display (two timers' callbacks in one turn).
  var lastFrameMs = 0;
  var intervals = [];
  var intervalsKept = 16;
  var longestIntervalMs = 250;
  var shortestIntervalMs = 4;
  var displayIntervalMs = 0;
  var timedAtLoadLimit = 3600;
  // Frames swapped so far: none by the end means the show never started. Why, where the layer
  // knows: 'webgl' (the browser gives no WebGL), 'context' (it refused the show a context),
  // 'fullscreen' (fullscreen refused, and the window offered instead declined).
  var framesSwapped = 0;
  var failure = null;
  var endedWithout = {
    webgl: 'The show could not start: this browser gives no WebGL.',
    context: 'The show could not start: the browser gave it no WebGL context.',
    fullscreen:
      'The show did not start: the browser gave no fullscreen, and the window was declined.',
    window: 'The show could not start: its window could not be made.',
  };
  // The session's mark of a showing asked for again from the notice (see fetch_data.js).
  var seenAgainKey = 'lanternfall-seen-again';
  var viewerLines = {
    webgl: 'This browser gives no WebGL, which the show needs to draw its pictures. Try another ' +
      'browser, or turn on WebGL (hardware acceleration) in its settings.',
  };

  // What the layer needs of the page whatever the page looks like: a fullscreen screen is
  // black and shows the 800 x 600 picture as large as it fits, aspect kept.
  var layerStyle =
    '#lf-screen { position: relative; }\n' +
    '#lf-screen:fullscreen { background: #000; display: flex; align-items: center;' +
    ' justify-content: center; width: 100vw; height: 100vh; }\n' +
    '#lf-screen:fullscreen canvas { width: 100%; height: 100%; object-fit: contain; }\n' +
    '#lf-screen canvas { display: block; outline: none; }\n' +
    '#lf-screen canvas.lf-hidden { display: none; }\n' +
    '#lf-screen canvas.lf-no-cursor { cursor: none; }\n' +
    '.lf-box-text { white-space: pre-line; }\n';

  function hasDocument() {
    return typeof document !== 'undefined' && document.body != null;
  }

  // Whether the browser gives WebGL at all: a context asked of a canvas of the probe's own, let
  // go at once.
  function browserGivesWebgl() {
    var context = document.createElement('canvas').getContext('webgl');
    if (context === null) {
      return false;
    }
    var lose = context.getExtension('WEBGL_lose_context');
    if (lose !== null) {
      lose.loseContext();
    }
    return true;
  }

  // The line a viewer is given for a failure of kind (one of viewerLines'), once.
  function showViewerLine(kind) {
    if (!hasDocument() || document.getElementById('lf-viewer-line') != null) {
      return;
    }
    var line = document.createElement('p');
    line.id = 'lf-viewer-line';
    line.className = 'lf-viewer-line';
    line.setAttribute('role', 'alert');
    line.textContent = viewerLines[kind];
    document.body.appendChild(line);
  }

  // A browser without WebGL is known before the show asks anything: the viewer is told at once,
  // and the page fetches no music for a show that cannot draw (webglMissing).
  var webglMissing = hasDocument() && !browserGivesWebgl();
  if (webglMissing) {
    showViewerLine('webgl');
  }

  function screenElement() {
    if (screen == null) {
      screen = document.getElementById('lf-screen');
      if (screen == null) {
        screen = document.createElement('div');
        screen.id = 'lf-screen';
        document.body.appendChild(screen);
      }
      var style = document.createElement('style');
      style.textContent = layerStyle;
      document.head.appendChild(style);
    }
    return screen;
  }

  function push(event) {
    if (events.length < eventLimit) {
      events.push(event);
    }
  }

  function wakeFrameWaiters() {
    var wakers = frameWakers;
    frameWakers = [];
    wakers.forEach(function (wake) { wake(); });
  }

  function noteDisplayInterval(interval) {
    if (interval >= shortestIntervalMs &&
        (displayIntervalMs === 0 || interval < displayIntervalMs)) {
      displayIntervalMs = interval;
    }
  }

  function noteAnimationFrame(ms) {
    var interval = ms - lastFrameMs;
    if (lastFrameMs > 0 && interval > 0 && interval <= longestIntervalMs) {
      intervals.push(interval);
      if (intervals.length > intervalsKept) {
        intervals.shift();
      }
      noteDisplayInterval(interval);
    }
    lastFrameMs = ms;
  }

  // The display's turns while the page loads and asks its start question, until the show draws
  // its first frame (timedAtLoadLimit frames at most): animation frames in a row, none of them
  // drawn, which a busy page's loading may hold back but an open question does not.
  function timeDisplay() {
    var previousMs = 0;
    var left = timedAtLoadLimit;
    function frame(ms) {
      if (previousMs > 0 && ms - previousMs <= longestIntervalMs) {
        noteDisplayInterval(ms - previousMs);
      }
      previousMs = ms;
      if (--left > 0 && framesSwapped === 0) {
        requestAnimationFrame(frame);
      }
    }
    requestAnimationFrame(frame);
  }

  function onKey(e, down) {
    // An open box takes its own keys; nothing of them reaches the show.
    if (openBoxes > 0) {
      return;
    }
    if (showKeys[e.key]) {
      e.preventDefault();
    }
    push({ kind: down ? 'keydown' : 'keyup', key: e.key, code: e.code, repeat: e.repeat,
      alt: e.altKey, ctrl: e.ctrlKey });
  }

  if (typeof window !== 'undefined' && typeof document !== 'undefined') {
    timeDisplay();
    window.addEventListener('keydown', function (e) { onKey(e, true); }, true);
    window.addEventListener('keyup', function (e) { onKey(e, false); }, true);
    window.addEventListener('focus', function () { push({ kind: 'focus' }); });
    window.addEventListener('blur', function () { push({ kind: 'blur' }); });
    document.addEventListener('visibilitychange', function () {
      push({ kind: document.hidden ? 'hidden' : 'visible' });
      // A hidden page has no animation frames: the loop waits on a timer meanwhile.
      wakeFrameWaiters();
    });
  }

  // The buttons of a box type, in order, and which one Escape gives.
  function buttonsOf(type) {
    switch (type & 0xf) {
      case 1: return { labels: [['OK', 1], ['Cancel', 2]], escape: 2 };
      case 3: return { labels: [['Yes', 6], ['No', 7], ['Cancel', 2]], escape: 2 };
      // As on the platform, Escape does not answer a Yes/No question.
      case 4: return { labels: [['Yes', 6], ['No', 7]], escape: null };
      default: return { labels: [['OK', 1]], escape: 1 };
    }
  }

  function iconOf(type) {
    switch (type & 0xf0) {
      case 0x10: return ['error', '\u2716'];
      case 0x20: return ['question', '?'];
      case 0x30: return ['warning', '!'];
      case 0x40: return ['information', 'i'];
      default: return null;
    }
  }

  return {
    events: events,

    hasViewer: function () {
      return hasDocument() && typeof HTMLDialogElement !== 'undefined' && !noViewer;
    },

    // For the tests: boxes behave as on a page nobody looks at.
    setNoViewer: function (on) { noViewer = !!on; },

    takeEvent: function () { return events.shift(); },

    // Resolves at the next animation frame, or at once on a timer while the page is hidden.
    waitFrame: function () {
      return new Promise(function (resolve) {
        var done = false;
        function wake() {
          if (!done) {
            done = true;
            resolve();
          }
        }
        frameWakers.push(wake);
        if (document.hidden) {
          setTimeout(wake, 0);
        } else {
          requestAnimationFrame(function (ms) {
            noteAnimationFrame(ms);
            wake();
          });
        }
      });
    },

    // A frame swapped, and a failure of the layer's that a viewer should hear of.
    noteFrameSwapped: function () { framesSwapped++; },
    noteFullscreenRefused: function () { failure = failure || 'fullscreen'; },
    // A rendering context refused: for want of WebGL altogether, the viewer is told at once.
    noteContextRefused: function () {
      var webgl = hasDocument() && browserGivesWebgl();
      failure = webgl ? 'context' : 'webgl';
      if (!webgl) {
        showViewerLine('webgl');
      }
    },

    // True where the browser was found to give no WebGL when the page loaded.
    webglMissing: function () { return webglMissing; },

    // The latest animation frame's time, the display's frame interval and the page's own frame
    // period (ms; 0 while unknown), from which the swap tells when the compositor shows what was
    // drawn. The period is the mean interval: the display's where the loop keeps up, a multiple
    // of it where it draws slower, and between the two where the loop misses some of the
    // display's turns and not others (there the median would be the display's interval, and the
    // frames seen two of the page's frames on would be foreseen too early).
    animationFrameMs: function () { return lastFrameMs; },
    frameIntervalMs: function () { return displayIntervalMs; },
    framePeriodMs: function () {
      if (intervals.length === 0) {
        return 0;
      }
      var sum = 0;
      intervals.forEach(function (interval) { sum += interval; });
      return sum / intervals.length;
    },

    makeCanvas: function (id, width, height) {
      var canvas = document.createElement('canvas');
      canvas.id = id;
      canvas.width = width;
      canvas.height = height;
      canvas.tabIndex = 0;
      canvas.className = 'lf-hidden';
      screenElement().appendChild(canvas);
    },

    removeCanvas: function (id) {
      var canvas = document.getElementById(id);
      if (canvas != null) {
        canvas.remove();
      }
    },

    showCanvas: function (id, shown, title) {
      var canvas = document.getElementById(id);
      if (canvas == null) {
        return;
      }
      canvas.classList.toggle('lf-hidden', !shown);
      if (shown) {
        document.title = title;
      }
    },

    focusCanvas: function (id) {
      var canvas = document.getElementById(id);
      if (canvas != null) {
        canvas.focus();
      }
    },

    setCursorShown: function (shown) {
      screenElement().querySelectorAll('canvas').forEach(function (canvas) {
        canvas.classList.toggle('lf-no-cursor', !shown);
      });
    },

    hidden: function () { return hasDocument() && document.hidden; },

    // The display mode: the screen element fullscreen. False where the browser refuses (no
    // user gesture, or a frame that does not allow fullscreen).
    enterFullscreen: async function () {
      var element = screenElement();
      if (!document.fullscreenEnabled || element.requestFullscreen == null) {
        return false;
      }
      try {
        await element.requestFullscreen({ navigationUI: 'hide' });
      } catch (e) {
        return false;
      }
      // Escape is the show's key: kept from the browser while fullscreen where it can be.
      if (navigator.keyboard && navigator.keyboard.lock) {
        navigator.keyboard.lock(['Escape']).catch(function () {});
      }
      return true;
    },

    leaveFullscreen: async function () {
      if (navigator.keyboard && navigator.keyboard.unlock) {
        navigator.keyboard.unlock();
      }
      if (document.fullscreenElement != null) {
        try {
          await document.exitFullscreen();
        } catch (e) {
          // Already left by the browser.
        }
      }
    },

    isFullscreen: function () {
      return hasDocument() && document.fullscreenElement === screen && screen != null;
    },

    // A modal box: resolves with the answer's id. Return gives the focused button (the first
    // at the start), Escape gives Cancel, or OK where it is the only button; Y and N give Yes
    // and No.
    showBox: function (caption, text, type) {
      var set = buttonsOf(type);
      var icon = iconOf(type);
      var dialog = document.createElement('dialog');
      dialog.className = 'lf-box';
      dialog.setAttribute('role', 'alertdialog');
      var title = document.createElement('h1');
      title.className = 'lf-box-caption';
      title.id = 'lf-box-caption-' + Date.now();
      title.textContent = caption;
      dialog.setAttribute('aria-labelledby', title.id);
      var body = document.createElement('div');
      body.className = 'lf-box-body';
      if (icon != null) {
        var mark = document.createElement('span');
        mark.className = 'lf-box-icon lf-box-icon-' + icon[0];
        mark.setAttribute('aria-label', icon[0]);
        mark.textContent = icon[1];
        body.appendChild(mark);
      }
      var message = document.createElement('p');
      message.className = 'lf-box-text';
      message.textContent = text;
      body.appendChild(message);
      var row = document.createElement('div');
      row.className = 'lf-box-buttons';
      dialog.appendChild(title);
      dialog.appendChild(body);
      dialog.appendChild(row);
      openBoxes++;
      return new Promise(function (resolve) {
        var answered = false;
        function answer(id) {
          if (answered) {
            return;
          }
          answered = true;
          // The answer is the viewer's gesture, within which the page may start its sound.
          if (typeof Module !== 'undefined' && typeof Module.startSoundFromGesture === 'function') {
            Module.startSoundFromGesture();
          }
          dialog.close();
          dialog.remove();
          openBoxes--;
          resolve(id);
        }
        set.labels.forEach(function (label) {
          var button = document.createElement('button');
          button.type = 'button';
          button.textContent = label[0];
          button.dataset.answer = String(label[1]);
          button.addEventListener('click', function () { answer(label[1]); });
          row.appendChild(button);
        });
        dialog.addEventListener('cancel', function (e) {
          e.preventDefault();
          if (set.escape !== null) {
            answer(set.escape);
          }
        });
        dialog.addEventListener('keydown', function (e) {
          var letter = e.key.length === 1 ? e.key.toLowerCase() : '';
          if (e.key === 'Escape') {
            e.preventDefault();
            if (set.escape !== null) {
              answer(set.escape);
            }
          } else if (letter === 'y' && set.labels.some(function (l) { return l[1] === 6; })) {
            e.preventDefault();
            answer(6);
          } else if (letter === 'n' && set.labels.some(function (l) { return l[1] === 7; })) {
            e.preventDefault();
            answer(7);
          }
        });
        document.body.appendChild(dialog);
        dialog.showModal();
        row.firstChild.focus();
      });
    },

    // The notice once the show is over: that it has ended, and how to see it again; or, where
    // it never started, why.
    showEnded: function () {
      if (!hasDocument()) {
        return;
      }
      if (document.fullscreenElement != null) {
        document.exitFullscreen().catch(function () {});
      }
      var notice = document.getElementById('lf-ended');
      if (notice == null) {
        notice = document.createElement('div');
        notice.id = 'lf-ended';
        var line = document.createElement('p');
        var hint = document.createElement('p');
        if (framesSwapped === 0) {
          var why = failure || 'window';
          line.textContent = endedWithout[why];
          // A reload gives a browser without WebGL no WebGL: the viewer's line says what to try.
          if (why !== 'webgl') {
            hint.textContent = 'Reload the page to try again.';
          }
          notice.appendChild(line);
        } else {
          line.textContent = 'The show has ended.';
          var again = document.createElement('button');
          again.type = 'button';
          again.textContent = 'See it again';
          // The page loaded again as a new visit, not a reload (which would have the browser
          // ask the host again for every file it holds), with a mark that has the data fetch
          // take the data files from the browser's cache (fetch_data.js).
          again.addEventListener('click', function () {
            try {
              sessionStorage.setItem(seenAgainKey, '1');
            } catch (e) {
              // No session storage: the data files are fetched as on a first visit.
            }
            // (Without its fragment: an address with one would only move within the page.)
            location.assign(location.href.split('#')[0]);
          });
          hint.textContent = 'Or reload the page.';
          notice.appendChild(line);
          notice.appendChild(again);
        }
        if (hint.textContent !== '') {
          notice.appendChild(hint);
        }
        document.body.appendChild(notice);
      }
      notice.hidden = false;
      document.body.classList.add('lf-show-ended');
    },
  };
})();
