// The engine's message protocol under Node.js: the same lines as in the
// browser (see index.d.ts), through a worker_threads Worker.
import type { Worker } from 'node:worker_threads';
export type { VelmorInput, VelmorOutput } from './index.js';

/** The engine as a worker_threads Worker: postMessage(VelmorInput), 'message' events of VelmorOutput. */
export interface VelmorNodeWorker extends Worker {
  postMessage(line: string): void;
  on(event: 'message', listener: (line: string) => void): this;
  on(event: string, listener: (...args: any[]) => void): this;
}

/** The path of the engine script (run it with node to speak UCI on standard input and output). */
export const velmorScript: string;

/** Starts the engine in a worker_threads Worker. */
export function startVelmor(): VelmorNodeWorker;
