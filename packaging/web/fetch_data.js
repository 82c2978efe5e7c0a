// Before the program starts: the data files, fetched from data/ beside the page, become files of
// the program's file system under data/, where the show reads them. A file the host does not
// have is left out, as a missing file is on disk. The program starts once the pictures are in;
// the music track arrives meanwhile, and the page's sound output waits for it
// (Module.waitForTrack) before music start reads it. Where the page has a loading display
// (#lf-loading) it tells the viewer each step: the program and the pictures, the music's bytes,
// its decoding; it goes once music start is over. A track that cannot be had is said in the
// page's notice line (#lf-notice), which stays. Where the window layer found no WebGL (lfPage),
// the track is not fetched and the display goes once the program runs.
(function () {
  // The names come from the build's list of data files (data_names.js, before this script).
  var pictureFiles = lanternfallDataNames.pictures;
  var trackFile = lanternfallDataNames.track;
  var bytesPerMegabyte = 1e6;

  var noticeTexts = {
    missing: 'The music could not be loaded: the show runs without sound.',
    undecodable: 'The music could not be decoded: the show runs without sound.',
    'no output': 'This browser gives the page no sound: the show runs without it.',
  };

  // What the display shows: the step ('program' until the program runs, 'music' while the
  // track arrives or is in, 'output' while the sound output starts, 'decoding', 'over'), the
  // track's bytes so far and in all (0 while unknown), and the track's state ('arriving', 'in',
  // 'missing', or 'unneeded' where the page has no WebGL to show the show with).
  var loading = { step: 'program', received: 0, total: 0, trackState: 'arriving' };
  var trackSettled = null;
  var trackArrival = new Promise(function (resolve) { trackSettled = resolve; });

  function element(id) {
    return typeof document !== 'undefined' ? document.getElementById(id) : null;
  }

  function megabytes(bytes) {
    return (bytes / bytesPerMegabyte).toFixed(1);
  }

  function showNotice(text) {
    var notice = element('lf-notice');
    if (notice !== null) {
      notice.textContent = text;
      notice.hidden = false;
    }
  }

  function render() {
    var display = element('lf-loading');
    if (display === null) {
      return;
    }
    // Without WebGL nothing more is loaded once the program runs: the viewer's line says why.
    var unneeded = loading.trackState === 'unneeded' && loading.step !== 'program';
    if (loading.step === 'over' || unneeded) {
      display.remove();
      return;
    }
    var stepLine = element('lf-loading-step');
    var bytesLine = element('lf-loading-bytes');
    var bar = element('lf-loading-bar');
    var fraction = loading.total > 0 ? Math.min(1, loading.received / loading.total) : 0;
    var step = loading.step;
    if (step === 'program') {
      stepLine.textContent = 'Loading the program and the pictures\u2026';
    } else if (step === 'output') {
      stepLine.textContent = 'Starting the sound\u2026';
    } else if (step === 'decoding') {
      stepLine.textContent = 'Decoding the music\u2026';
    } else if (loading.trackState === 'in') {
      stepLine.textContent = 'The music is in.';
    } else if (loading.trackState === 'missing') {
      stepLine.textContent = noticeTexts.missing;
    } else {
      stepLine.textContent = 'Loading the music\u2026';
    }
    if (loading.trackState === 'missing') {
      bytesLine.textContent = '';
      bar.parentNode.hidden = true;
      return;
    }
    bytesLine.textContent = loading.total > loading.received
      ? 'Music: ' + megabytes(loading.received) + ' of ' + megabytes(loading.total) + ' MB'
      : 'Music: ' + megabytes(loading.received) + ' MB';
    bar.style.width = (loading.trackState === 'in' ? 100 : 100 * fraction).toFixed(1) + '%';
  }

  function settleTrack(state) {
    loading.trackState = state;
    if (state === 'missing') {
      showNotice(noticeTexts.missing);
    }
    render();
    trackSettled(state === 'in');
  }

  // Reads the track's response as it arrives, counting its bytes for the display. Resolves to
  // the whole file, or null.
  function readTrack(response) {
    if (!response.ok) {
      return null;
    }
    // A compressed response counts its bytes before decoding: no total then.
    var length = Number(response.headers.get('Content-Length'));
    loading.total = response.headers.get('Content-Encoding') === null && length > 0 ? length : 0;
    render();
    if (response.body == null || typeof response.body.getReader !== 'function') {
      return response.arrayBuffer().then(function (bytes) { return new Uint8Array(bytes); });
    }
    var reader = response.body.getReader();
    var chunks = [];
    function next() {
      return reader.read().then(function (part) {
        if (part.done) {
          var whole = new Uint8Array(loading.received);
          var at = 0;
          chunks.forEach(function (chunk) {
            whole.set(chunk, at);
            at += chunk.length;
          });
          return whole;
        }
        chunks.push(part.value);
        loading.received += part.value.length;
        render();
        return next();
      });
    }
    return next();
  }

  // Resolves once the track is in the file system (true) or cannot be had (false).
  Module['waitForTrack'] = function () {
    if (loading.step === 'program' || loading.step === 'music') {
      loading.step = 'music';
      render();
    }
    return trackArrival.then(function (arrived) {
      if (!arrived) {
        loading.step = 'over';
        render();
      }
      return arrived;
    });
  };

  // Music start's steps, from the page's sound library: 'output' (the output starting), then
  // 'decoding', then 'started', 'undecodable' or 'no output'. The display goes when music start
  // is over.
  Module['musicStep'] = function (step) {
    loading.step = step === 'output' || step === 'decoding' ? step : 'over';
    if (noticeTexts[step] !== undefined) {
      showNotice(noticeTexts[step]);
    }
    render();
  };

  // A showing asked for again from the notice at the end (the window layer's page side marks it
  // in the session) takes the data files from the browser's cache, without asking the host
  // again: they were fetched moments ago. A first visit, or a reload, asks as usual.
  var seenAgainKey = 'lanternfall-seen-again';
  var dataCache = 'default';
  try {
    if (typeof sessionStorage !== 'undefined' && sessionStorage.getItem(seenAgainKey) !== null) {
      sessionStorage.removeItem(seenAgainKey);
      dataCache = 'force-cache';
    }
  } catch (e) {
    // No session storage: a first visit's fetch.
  }

  Module['preRun'] = [].concat(Module['preRun'] || [], function fetchDataFiles() {
    FS.mkdirTree('/data');
    addOnPreMain(function () {
      loading.step = 'music';
      render();
    });
    pictureFiles.forEach(function (name) {
      var path = 'data/' + name;
      addRunDependency(path);
      fetch(path, { cache: dataCache })
        .then(function (response) { return response.ok ? response.arrayBuffer() : null; })
        .then(function (bytes) {
          if (bytes !== null) {
            FS.writeFile('/' + path, new Uint8Array(bytes));
          }
        })
        .catch(function () {})
        .finally(function () { removeRunDependency(path); });
    });
    // A page whose browser gives no WebGL shows no show: its music is not fetched at all.
    if (typeof lfPage !== 'undefined' && lfPage.webglMissing()) {
      loading.trackState = 'unneeded';
      trackSettled(false);
      return;
    }
    var trackPath = 'data/' + trackFile;
    fetch(trackPath, { cache: dataCache })
      .then(readTrack)
      .then(function (bytes) {
        if (bytes === null) {
          settleTrack('missing');
          return;
        }
        FS.writeFile('/' + trackPath, bytes);
        settleTrack('in');
      })
      .catch(function () { settleTrack('missing'); });
  });
})();
