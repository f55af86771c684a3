// The Node.js entry through require(), as the package's README shows it.
const { startVelmor } = require('velmor');

const engine = startVelmor();
engine.on('message', (line) => {
  if (line === 'uciok' || line.startsWith('bestmove')) console.log(line);
  if (line.startsWith('bestmove')) engine.postMessage('quit');
});
engine.postMessage('uci');
engine.postMessage('position startpos moves e2e4');
engine.postMessage('go depth 10');
