// The worker's side of the page interface, run before the engine starts: each
// message the page posts is one UCI line for the engine, and each line the
// engine writes is posted back as one string. The search threads load this
// script too; they keep emscripten's own message handling.
if (!Module['ENVIRONMENT_IS_PTHREAD']) {
  var velmorPending = [];  // lines that came before the engine was ready
  var velmorReady = false;

  // Hands one line to the engine's input queue, or keeps it until the engine
  // has started.
  var velmorPost = function (line) {
    if (!velmorReady) {
      velmorPending.push(line);
      return;
    }
    Module['ccall']('velmor_post_line', null, ['string'], [line]);
  };

  Module['print'] = function (line) { postMessage(line); };
  Module['printErr'] = function (line) { console.error(line); };
  Module['onRuntimeInitialized'] = function () {
    velmorReady = true;
    velmorPending.splice(0).forEach(velmorPost);
  };

  if (typeof SharedArrayBuffer === 'undefined' || !self.crossOriginIsolated) {
    // Without SharedArrayBuffer the engine's threads cannot exist: say so,
    // answer every message the same way, and never start.
    var velmorRefusal = 'info string ERROR: Velmor needs a cross-origin isolated page ' +
        '(served with Cross-Origin-Opener-Policy: same-origin and ' +
        'Cross-Origin-Embedder-Policy: require-corp); the engine cannot run here';
    postMessage(velmorRefusal);
    self.onmessage = function () { postMessage(velmorRefusal); };
    throw new Error(velmorRefusal);
  }

  self.onmessage = function (event) {
    String(event.data).split('\n').forEach(function (line) {
      if (line.trim() !== '') velmorPost(line.replace(/\r$/, ''));
    });
  };
}
