// The package's browser entry: starts the engine as a Web Worker, the
// threaded build where the page is cross-origin isolated (SharedArrayBuffer
// can be had) and the single-threaded build elsewhere.
//
//     import { startVelmor } from 'velmor';
//     const engine = startVelmor({ base: '/engine/' });  // where dist/ is served
//     engine.onmessage = (event) => console.log(event.data);
//     engine.postMessage('uci');

// Whether this page may use the threaded build.
export function velmorIsolated() {
  return typeof SharedArrayBuffer !== 'undefined' && globalThis.crossOriginIsolated === true;
}

// The URL of the engine script to start: velmor.js (threaded) or
// velmor-single.js, in `base` (a folder URL, relative to the page; by
// default the folder of this module).
export function velmorWorkerUrl(options = {}) {
  const threaded = options.threaded ?? velmorIsolated();
  // This module's folder, written so that bundlers see no asset to copy.
  const here = String(import.meta.url).replace(/[^/]*$/, '');
  const base = options.base ?? here;
  const folder = new URL(String(base), globalThis.location ? globalThis.location.href : undefined);
  if (!folder.pathname.endsWith('/')) folder.pathname += '/';
  return new URL(threaded ? 'velmor.js' : 'velmor-single.js', folder);
}

// A new engine: a Worker that takes UCI lines with postMessage(string) and
// posts each output line as one string message.
export function startVelmor(options = {}) {
  return new Worker(velmorWorkerUrl(options), { name: 'velmor' });
}
