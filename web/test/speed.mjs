// Speed of the WebAssembly engine in headless Chromium, measured in one run
// beside the native program on the same machine, all on one cross-origin
// isolated page:
// - the bench's nodes per second in the threaded worker and in velmor64 (one
//   thread each), as a ratio;
// - the threaded worker's searches with Threads 4 against Threads 1 (nodes
//   per second of "go movetime MS" on three positions, from the engine's
//   info lines);
// - the single-threaded worker (velmor-single.js) against the threaded one
//   with Threads 1: the bench, and the same searches (which poll for input
//   and give the event loop its turns);
// - the first "go movetime 1000" after each step of Threads 1 -> 16 -> 64
//   (each step followed by isready, as GUIs do): the time from "go" to
//   "bestmove" on the page's clock, kept when within 50 ms of the movetime.
//
//     node test/speed.mjs [DEPTH [MS]]   (default 10, the bench's own depth, and 3000)
//
// CHROMIUM and VELMOR64 as for test/browser.mjs. Prints one line per run and
// the ratios.
import { spawnSync } from 'node:child_process';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { start_server } from '../serve.js';

const HERE = dirname(fileURLToPath(import.meta.url));
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const VELMOR64 = process.env.VELMOR64 || resolve(HERE, '../../build/velmor64');
const DEPTH = process.argv[2] || '10';
const MOVETIME = Number(process.argv[3] || 3000);

// The nodes per second of a bench summary line ("N nodes M nps").
function nps_of(line) {
  const match = /^(\d+) nodes (\d+) nps$/.exec(line);
  if (!match) throw new Error(`no bench summary: ${line}`);
  return Number(match[2]);
}

// Runs velmor64's bench; its nodes per second.
function native_bench() {
  const run = spawnSync(VELMOR64, ['bench', DEPTH], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`${VELMOR64} bench failed: ${run.stderr}`);
  const line = run.stdout.trim().split('\n').pop();
  console.log(`velmor64 bench ${DEPTH}: ${line}`);
  return nps_of(line);
}

// Sends a command to the page's worker and resolves with the first line
// that matches the pattern, keeping the lines before it.
function ask(page, command, pattern) {
  return page.evaluate((command, source) => new Promise((done) => {
    const previous = window.engine.onmessage;
    const seen = [];
    window.engine.onmessage = (event) => {
      previous(event);
      seen.push(String(event.data));
      if (new RegExp(source).test(event.data)) {
        window.engine.onmessage = previous;
        done(seen);
      }
    };
    window.engine.postMessage(command);
  }), command, pattern.source);
}

// Runs "bench DEPTH" in the page's worker; its summary's nps.
async function worker_bench(page, label) {
  const line = (await ask(page, `bench ${DEPTH}`, /^\d+ nodes \d+ nps$/)).pop();
  console.log(`${label} bench ${DEPTH}: ${line}`);
  return nps_of(line);
}

const SEARCH_FENS = [
  'r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3',
  'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R1BQ1RK1 w - - 0 8',
  '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1',
];

// Nodes per second of `go movetime MS` on each search position with the
// given Threads, from the last info line's nodes and time of each search.
async function worker_search_nps(page, threads, ms, label) {
  await page.evaluate((t) => window.send_line(`setoption name Threads value ${t}`), threads);
  await ask(page, 'isready', /^readyok$/);
  let nodes = 0, time = 0;
  for (const fen of SEARCH_FENS) {
    await page.evaluate((f) => {
      window.send_line('ucinewgame');
      window.send_line(`position fen ${f}`);
    }, fen);
    const lines = await ask(page, `go movetime ${ms}`, /^bestmove /);
    const last = lines.filter((l) => / nodes \d+/.test(l) && / time \d+/.test(l)).pop();
    nodes += Number(/ nodes (\d+)/.exec(last)[1]);
    time += Number(/ time (\d+)/.exec(last)[1]);
  }
  const nps = Math.round((nodes * 1000) / time);
  console.log(`${label} Threads ${threads}, go movetime ${ms} on ${SEARCH_FENS.length} positions: ${nodes} nodes in ${time} ms, ${nps} nps`);
  return nps;
}

// The first "go movetime 1000" after each Threads step, each step followed
// by isready; the overruns in milliseconds.
async function threads_steps(page) {
  const overruns = [];
  for (const threads of [1, 16, 64]) {
    const set = await page.evaluate((t) => {
      window.send_line(`setoption name Threads value ${t}`);
      return performance.now();
    }, threads);
    await ask(page, 'isready', /^readyok$/);
    const ready = await page.evaluate(() => performance.now());
    await page.evaluate(() => window.send_line(`position fen ${'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R1BQ1RK1 w - - 0 8'}`));
    const go = await page.evaluate(() => performance.now());
    await ask(page, 'go movetime 1000', /^bestmove /);
    const answer = await page.evaluate(() => performance.now());
    const overrun = answer - go - 1000;
    overruns.push(overrun);
    console.log(`Threads ${threads}: readyok ${(ready - set).toFixed(0)} ms after setoption; first go movetime 1000 answered after ` +
                `${(answer - go).toFixed(0)} ms (${overrun <= 50 ? 'kept' : 'OVERRAN'}: ${overrun >= 0 ? '+' : ''}${overrun.toFixed(0)} ms)`);
  }
  return overruns;
}

// The same steps with "go" sent right after each setoption, without
// isready: the time to the answer then includes the setoption's own work.
async function threads_steps_unready(page) {
  await page.evaluate(() => window.send_line('setoption name Threads value 1'));
  await ask(page, 'isready', /^readyok$/);
  for (const threads of [16, 64]) {
    const go = await page.evaluate((t) => {
      window.send_line(`setoption name Threads value ${t}`);
      window.send_line('position startpos');
      return performance.now();
    }, threads);
    await ask(page, 'go movetime 1000', /^bestmove /);
    const answer = await page.evaluate(() => performance.now());
    console.log(`Threads ${threads} without isready: setoption, position and go movetime 1000 answered after ${(answer - go).toFixed(0)} ms`);
  }
}

// A worker of dist/SCRIPT on the page, its identification read.
async function start_worker(page, script) {
  await page.evaluate((s) => window.start_engine(s), script);
  await ask(page, 'uci', /^uciok$/);
}

// Serves web/, starts Chromium and prints the figures.
async function main() {
  const server = await start_server(0, true);
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'] });
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/test/worker-probe.html`);
    await start_worker(page, 'velmor.js');
    const native = native_bench();
    const bench = await worker_bench(page, 'threaded worker');
    const one = await worker_search_nps(page, 1, MOVETIME, 'threaded worker');
    const four = await worker_search_nps(page, 4, MOVETIME, 'threaded worker');
    const overruns = await threads_steps(page);
    await threads_steps_unready(page);
    await page.evaluate(() => window.engine.terminate());
    await start_worker(page, 'velmor-single.js');
    const single_bench = await worker_bench(page, 'single-threaded worker');
    const single = await worker_search_nps(page, 1, MOVETIME, 'single-threaded worker');
    console.log(`cores reported by the browser: ${await page.evaluate(() => navigator.hardwareConcurrency)}`);
    console.log(`worker/native bench nps, one thread: ${(bench / native).toFixed(2)}`);
    console.log(`threaded worker Threads 4 / Threads 1 nps: ${(four / one).toFixed(2)}`);
    console.log(`single-threaded / threaded worker at Threads 1: bench ${(single_bench / bench).toFixed(2)}, searches ${(single / one).toFixed(2)}`);
    console.log(`first search after Threads 1 -> 16 -> 64: ${overruns.every((o) => o <= 50) ? 'movetime kept within 50 ms' : 'movetime OVERRAN'} ` +
                `(${overruns.map((o) => (o >= 0 ? '+' : '') + o.toFixed(0)).join(', ')} ms)`);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.log(`speed.mjs: ${error.stack || error}`);
  process.exit(1);
});
