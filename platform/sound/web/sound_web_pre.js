// The page's side of the sound library, run before the program starts: the hook with which the
// start question's click lets the page's audio start. A page may start its audio only within a
// gesture of the user's; the output made later (sound_device_web.cpp) takes this context.
(function() {
// The mixing rate the show initialises the library with.
var soundRateHz = 44100;

// Called from the handler of the click that answers the start question (Yes or No).
Module["startSoundFromGesture"] = function() {
    try {
        if (!Module.soundContext) {
            Module.soundContext =
                new AudioContext({sampleRate : soundRateHz, latencyHint : "interactive"});
        }
        Module.soundContext.resume().catch(function() {});
    } catch (e) {
        // No Web Audio in this page: the show runs on the silent clock.
    }
};
})();
