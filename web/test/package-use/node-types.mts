// The Node.js entry's declarations in use (checked with tsc, node16 resolution).
import { startVelmor, velmorScript, type VelmorOutput, type VelmorNodeWorker } from 'velmor';

const engine: VelmorNodeWorker = startVelmor();
engine.on('message', (line: VelmorOutput) => {
  if (line.startsWith('bestmove')) engine.postMessage('quit');
});
engine.postMessage('uci');
const script: string = velmorScript;
export { script };
