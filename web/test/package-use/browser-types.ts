// The browser entry's declarations in use (checked with tsc, bundler resolution).
import { startVelmor, velmorIsolated, velmorWorkerUrl, type VelmorOutput, type VelmorWorker } from 'velmor';

const engine: VelmorWorker = startVelmor({ base: 'engine/' });
engine.onmessage = (event) => {
  const line: VelmorOutput = event.data;
  if (line.startsWith('bestmove')) engine.terminate();
};
engine.postMessage('uci');
const single: URL = velmorWorkerUrl({ threaded: false, base: 'engine/' });
const isolated: boolean = velmorIsolated();
export { single, isolated };
