// The worker's side of the engine's interface, run before the engine starts.
// Each message posted to the worker is one or more UCI lines for the
// engine, and each line the engine writes is posted back as one string.
// Where it runs:
// - a Web Worker (velmor.js, or velmor-single.js where the page is not
//   cross-origin isolated): messages from and to the page;
// - Node.js, as `node velmor.js`: lines from standard input, output on
//   standard output, the end of input ending the engine as in the native
//   programs;
// - a Node.js worker_threads Worker: messages from and to its parent.
// The search threads load this script too; they keep emscripten's own
// message handling.
if (!Module['ENVIRONMENT_IS_PTHREAD']) {
  var velmorThreaded = typeof VELMOR_SINGLE === 'undefined';
  var velmorNode = typeof process === 'object' && typeof process.versions === 'object' &&
      typeof process.versions.node === 'string' && typeof importScripts === 'undefined';
  var velmorParent = velmorNode ? require('worker_threads').parentPort : null;
  // Node.js has fetch, which emscripten would use to read velmor.wasm
  // beside the script as a URL; the file is read directly instead.
  if (velmorNode) Module['wasmBinary'] = require('fs').readFileSync(__dirname + '/velmor.wasm');

  // Sends one line of output.
  var velmorSend = velmorNode && !velmorParent
    ? function (line) { process.stdout.write(line + '\n'); }
    : function (line) { (velmorParent || self).postMessage(line); };
  Module['print'] = velmorSend;
  Module['printErr'] = function (line) { console.error(line); };
  // "quit" (or the end of main) closes a Web Worker, as a process ends. The
  // runtime also calls this when main only waits (Asyncify unwinds it), with
  // the runtime kept alive: then the worker stays.
  if (!velmorNode) {
    Module['quit'] = function (status, toThrow) {
      if (!keepRuntimeAlive()) self.close();
      throw toThrow;
    };
  }

  // Threaded build: lines go to the engine's queue (uci/web_input.cpp),
  // kept here until the engine has started.
  var velmorPending = [];
  var velmorReady = false;
  var velmorEnded = false;
  var velmorPost = function (line) {
    if (!velmorReady) velmorPending.push(line);
    else Module['ccall']('velmor_post_line', null, ['string'], [line]);
  };
  var velmorClose = function () {
    velmorEnded = true;
    if (velmorReady) Module['ccall']('velmor_close_input', null, [], []);
  };
  if (velmorThreaded) {
    Module['onRuntimeInitialized'] = function () {
      velmorReady = true;
      velmorPending.splice(0).forEach(velmorPost);
      if (velmorEnded) velmorClose();
    };
  }

  // Single-threaded build: the lines' bytes wait here, taken by
  // velmorTakeInput; velmorInputArrival lets the event loop run.
  var velmorBytes = new Uint8Array(0);
  var velmorWake = null;  // resolves the engine's wait for input
  var velmorEncoder = new TextEncoder();
  var velmorQueue = function (line) {
    var bytes = velmorEncoder.encode(line + '\n');
    var joined = new Uint8Array(velmorBytes.length + bytes.length);
    joined.set(velmorBytes);
    joined.set(bytes, velmorBytes.length);
    velmorBytes = joined;
    if (velmorWake) velmorWake();
  };
  // A turn of the event loop without a timer's delay.
  var velmorTurn = (function () {
    if (typeof MessageChannel === 'undefined') return function (done) { setTimeout(done, 0); };
    var channel = new MessageChannel();
    var waiting = [];
    channel.port1.onmessage = function () { waiting.shift()(); };
    return function (done) {
      waiting.push(done);
      channel.port2.postMessage(0);
    };
  })();
  var velmorInputArrival = function (timeout_ms) {
    return new Promise(function (resolve) {
      if (timeout_ms === 0) {
        velmorTurn(resolve);
        return;
      }
      if (velmorBytes.length || velmorEnded) {
        resolve();
        return;
      }
      var timer = null;
      velmorWake = function () {
        velmorWake = null;
        if (timer !== null) clearTimeout(timer);
        resolve();
      };
      if (timeout_ms > 0) timer = setTimeout(velmorWake, timeout_ms);
    });
  };
  var velmorTakeInput = function (buffer, room) {
    if (!velmorBytes.length) return velmorEnded ? -1 : 0;
    var count = Math.min(room, velmorBytes.length);
    if (count <= 0) return 0;
    HEAPU8.set(velmorBytes.subarray(0, count), buffer);
    velmorBytes = velmorBytes.slice(count);
    return count;
  };

  // Takes one message (or one line of standard input): its lines, blank
  // ones left out.
  var velmorIntake = function (text) {
    String(text).split('\n').forEach(function (line) {
      line = line.replace(/\r$/, '');
      if (line.trim() !== '') (velmorThreaded ? velmorPost : velmorQueue)(line);
    });
  };
  var velmorInputEnd = function () {
    if (velmorThreaded) {
      velmorClose();
    } else {
      velmorEnded = true;
      if (velmorWake) velmorWake();
    }
  };

  if (velmorThreaded && !velmorNode &&
      (typeof SharedArrayBuffer === 'undefined' || !self.crossOriginIsolated)) {
    // Without SharedArrayBuffer the engine's threads cannot exist: say so,
    // answer every message the same way, and never start.
    var velmorRefusal = 'info string ERROR: velmor.js needs a cross-origin isolated page ' +
        '(served with Cross-Origin-Opener-Policy: same-origin and ' +
        'Cross-Origin-Embedder-Policy: require-corp); use velmor-single.js here';
    postMessage(velmorRefusal);
    self.onmessage = function () { postMessage(velmorRefusal); };
    throw new Error(velmorRefusal);
  }

  if (velmorParent) {
    velmorParent.on('message', velmorIntake);
  } else if (velmorNode) {
    require('readline').createInterface({ input: process.stdin, terminal: false })
      .on('line', velmorIntake)
      .on('close', velmorInputEnd);
  } else {
    self.onmessage = function (event) { velmorIntake(event.data); };
  }
}
