// The package's Node.js entry: the threaded build (Node.js always has
// SharedArrayBuffer) in a worker_threads Worker.
//
//     const { startVelmor } = require('velmor');
//     const engine = startVelmor();
//     engine.on('message', (line) => console.log(line));
//     engine.postMessage('uci');
//
// The same script runs as a program speaking UCI on standard input and
// output: node node_modules/velmor/dist/velmor.js
'use strict';
const { Worker } = require('node:worker_threads');
const { join } = require('node:path');

// The engine script, for `node` or a Worker of one's own.
const velmorScript = join(__dirname, 'velmor.js');

// A new engine: a Worker that takes UCI lines with postMessage(string) and
// emits each output line as one 'message' event; it exits after "quit".
function startVelmor() {
  return new Worker(velmorScript);
}

module.exports = { startVelmor, velmorScript };
