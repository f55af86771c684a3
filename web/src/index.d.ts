// The browser entry (index.mjs): the engine as a Web Worker.
import type { VelmorInput, VelmorOutput } from './protocol.js';
export type { VelmorInput, VelmorOutput } from './protocol.js';

/** The engine as a Web Worker: UCI lines in with postMessage, one line per message out. */
export interface VelmorWorker extends Worker {
  postMessage(line: VelmorInput): void;
  onmessage: ((this: Worker, event: MessageEvent<VelmorOutput>) => void) | null;
}

export interface VelmorOptions {
  /** The folder URL (relative to the page) where the package's dist/velmor* files are served; by default the folder of the entry module. */
  base?: string | URL;
  /** Whether to start the threaded build; by default whether the page is cross-origin isolated. */
  threaded?: boolean;
}

/** Whether the page may start the threaded build (SharedArrayBuffer and cross-origin isolation). */
export function velmorIsolated(): boolean;

/** The URL of velmor.js (threaded) or velmor-single.js (single-threaded) in the base folder. */
export function velmorWorkerUrl(options?: VelmorOptions): URL;

/** Starts the engine as a Web Worker, the threaded build where the page is cross-origin isolated. */
export function startVelmor(options?: VelmorOptions): VelmorWorker;
