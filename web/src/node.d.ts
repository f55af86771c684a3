// The Node.js entry (node.cjs, node.mjs): the engine in a worker_threads
// Worker, with 'message' events of one output line each.
import type { Worker } from 'node:worker_threads';
import type { VelmorInput } from './protocol.js';
export type { VelmorInput, VelmorOutput } from './protocol.js';

/** The engine as a worker_threads Worker: UCI lines in with postMessage, a 'message' event (a VelmorOutput) per line out. */
export interface VelmorNodeWorker extends Worker {
  postMessage(line: VelmorInput): void;
}

/** The path of the engine script: `node` runs it as a UCI program on standard input and output. */
export const velmorScript: string;

/** Starts the engine in a worker_threads Worker; it exits after "quit". */
export function startVelmor(): VelmorNodeWorker;
