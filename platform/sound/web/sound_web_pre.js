// The page's side of the sound library, run before the program starts: the hook with which the
// start question's click lets the page's audio start, and the music track fetched into the
// program's files, where music start reads it. A track the server does not have stays absent,
// so that music start reports it missing.
(function() {
// The mixing rate the show initialises the library with.
var soundRateHz = 44100;
var trackPath = "data/orvet-lanternfall.mp3";

// Called from a click's handler (the start question's Yes or No): a page may start its audio
// only within a gesture of the user's.
Module["startSoundFromGesture"] = function() {
    try {
        if (!Module.soundContext) {
            Module.soundContext = new AudioContext({sampleRate : soundRateHz, latencyHint : "interactive"});
        }
        Module.soundContext.resume().catch(function() {});
    } catch (e) {
        // No Web Audio here: the show runs on the silent clock.
    }
};

Module["preRun"] = [].concat(Module["preRun"] || [], [function() {
    addRunDependency("music track");
    fetch(trackPath)
        .then(function(response) { return response.ok ? response.arrayBuffer() : null; })
        .catch(function() { return null; })
        .then(function(bytes) {
            if (bytes) {
                FS.mkdirTree(trackPath.substring(0, trackPath.lastIndexOf("/")));
                FS.writeFile(trackPath, new Uint8Array(bytes));
            }
            removeRunDependency("music track");
        });
}]);
})();
