// The engine's message protocol. The engine is a worker that speaks UCI:
// each message to it is one or more UCI lines (a line feed between lines),
// each message from it is one line of output without its line feed.

/** One or more UCI lines for the engine, e.g. "position startpos moves e2e4". */
export type VelmorInput = string;

/** One line of the engine's output, e.g. "bestmove e7e5 ponder g1f3". */
export type VelmorOutput = string;

/** The engine as a Web Worker (browser entry). */
export interface VelmorWorker extends Worker {
  postMessage(line: VelmorInput): void;
  onmessage: ((this: Worker, event: MessageEvent<VelmorOutput>) => void) | null;
}

export interface VelmorOptions {
  /** The folder URL where the package's dist/ files are served (default: the folder of the entry module). */
  base?: string | URL;
  /** Whether to start the threaded build (default: whether the page is cross-origin isolated). */
  threaded?: boolean;
}

/** Whether the page may start the threaded build (SharedArrayBuffer and cross-origin isolation). */
export function velmorIsolated(): boolean;

/** The URL of velmor.js (threaded) or velmor-single.js (single-threaded) in the base folder. */
export function velmorWorkerUrl(options?: VelmorOptions): URL;

/** Starts the engine as a Web Worker. */
export function startVelmor(options?: VelmorOptions): VelmorWorker;
