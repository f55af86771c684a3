// The bundled page's script, as the package's README shows it: the entry
// from the installed package, the engine files copied to engine/.
import { startVelmor, velmorIsolated } from 'velmor';

document.querySelector('#build').textContent = velmorIsolated() ? 'threaded' : 'single-threaded';
const engine = startVelmor({ base: 'engine/' });
engine.onmessage = (event) => {
  const line = event.data;
  if (line === 'uciok') {
    engine.postMessage('isready');
  } else if (line === 'readyok') {
    engine.postMessage('position startpos moves e2e4 e7e5');
    engine.postMessage('go movetime 500');
  } else if (line.startsWith('bestmove')) {
    document.querySelector('#best').textContent = line.split(' ')[1];
    engine.postMessage('quit');
  }
};
engine.postMessage('uci');
