// Serves this folder on the loopback interface with the cross-origin
// isolation headers the engine's threads need (SharedArrayBuffer):
//
//     node serve.js [PORT]        (default 8080; 0 picks a free port)
//
// --no-isolation leaves the two headers out: the page then runs the
// single-threaded build.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = fileURLToPath(new URL('.', import.meta.url));
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.map': 'application/json',
};

// The file under root that a request path names, or null when it leaves root.
function file_for(root, url_path) {
  let path = decodeURIComponent(url_path.split('?')[0]);
  if (path.endsWith('/')) path += 'index.html';
  const file = normalize(join(root, path));
  return file.startsWith(root.endsWith(sep) ? root : root + sep) ? file : null;
}

// Starts the server of the folder `root` (this one by default) on 127.0.0.1
// and resolves with it once it listens; its address() gives the port.
export function start_server(port, isolated = true, root = ROOT) {
  const server = createServer(async (request, response) => {
    const headers = { 'Cache-Control': 'no-cache' };
    if (isolated) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
      headers['Cross-Origin-Resource-Policy'] = 'same-origin';
    }
    const file = file_for(root, request.url);
    try {
      if (!file) throw new Error('outside');
      const body = await readFile(file);
      headers['Content-Type'] = TYPES[extname(file)] || 'application/octet-stream';
      response.writeHead(200, headers);
      response.end(body);
    } catch {
      response.writeHead(404, { ...headers, 'Content-Type': 'text/plain' });
      response.end('not found\n');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === resolve(process.argv[1])) {
  const args = process.argv.slice(2);
  const isolated = !args.includes('--no-isolation');
  const port_text = args.find((a) => !a.startsWith('--')) ?? '8080';
  const port = Number(port_text);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`serve.js: not a port: ${port_text}`);
    process.exit(2);
  }
  start_server(port, isolated).then(
    (server) => console.log(`Velmor: http://127.0.0.1:${server.address().port}/` +
                            (isolated ? '' : ' (not cross-origin isolated)')),
    (error) => {
      console.error(`serve.js: ${error.message}`);
      process.exit(1);
    });
}
