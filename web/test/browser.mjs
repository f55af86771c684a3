// Browser tests of the WebAssembly engine and the page, in headless
// Chromium driven by puppeteer-core. Each check prints PASS or FAIL with its
// reason; the last line counts them and the exit status is 0 only when none
// failed.
//
//     node test/browser.mjs [--screenshot FILE]
//
// CHROMIUM names the browser (default /usr/bin/chromium), VELMOR64 the native
// program whose identification block the worker must repeat (default
// ../build/velmor64; the comparison is left out when it is missing).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { Chess } from 'chessops/chess';
import { parseFen, makeFen } from 'chessops/fen';
import { parseUci, makeUci } from 'chessops/util';
import { start_server } from '../serve.js';

const HERE = dirname(fileURLToPath(import.meta.url));
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const VELMOR64 = process.env.VELMOR64 || resolve(HERE, '../../build/velmor64');
const argv = process.argv.slice(2);
const SCREENSHOT = argv.includes('--screenshot')
  ? resolve(argv[argv.indexOf('--screenshot') + 1])
  : resolve(HERE, '../../build-wasm/screenshot.png');

let passed = 0;
let failed = 0;

// Runs one named check; an exception is its failure.
async function check(name, body) {
  const start = Date.now();
  try {
    const note = await body();
    passed++;
    console.log(`PASS ${name} (${Date.now() - start} ms)${note ? ': ' + note : ''}`);
  } catch (error) {
    failed++;
    console.log(`FAIL ${name}: ${error && error.message ? error.message : error}`);
  }
}

// Throws the message unless the condition holds.
function expect(condition, message) {
  if (!condition) throw new Error(message);
}

// A page with the engine worker started (test/worker-probe.html).
async function open_engine(browser, base, show_errors = true) {
  const page = await browser.newPage();
  if (show_errors) page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  await page.goto(base + 'test/worker-probe.html');
  await page.evaluate(() => window.start_engine());
  return page;
}

// The engine's lines so far.
function lines_of(page) {
  return page.evaluate(() => window.engine_lines.slice());
}

// Waits until a line from index `from` on matches the pattern; resolves with
// its index, text and arrival time (the page's clock).
async function wait_line(page, pattern, from, timeout = 30000) {
  try {
    await page.waitForFunction(
      (source, from) => window.engine_lines.slice(from).some((l) => new RegExp(source).test(l)),
      { timeout, polling: 5 }, pattern.source, from);
  } catch {
    const tail = (await lines_of(page)).slice(-5).join(' | ');
    throw new Error(`no line matching ${pattern} within ${timeout} ms (last lines: ${tail})`);
  }
  return page.evaluate((source, from) => {
    const re = new RegExp(source);
    for (let i = from; i < window.engine_lines.length; i++)
      if (re.test(window.engine_lines[i]))
        return { index: i, line: window.engine_lines[i], time: window.engine_times[i] };
  }, pattern.source, from);
}

// Sends a line; resolves with the page's clock at the send and the number of
// lines received before it.
function send(page, line) {
  return page.evaluate((line) => ({ from: window.engine_lines.length, time: window.send_line(line) }), line);
}

// The native program's answer to "uci", or null without the program.
function native_identification() {
  if (!existsSync(VELMOR64)) return null;
  const run = spawnSync(VELMOR64, [], { input: 'uci\nquit\n', encoding: 'utf8' });
  // The worker is a 32-bit program: like velmor32 it announces the largest
  // table such a program can have.
  return run.stdout.split('\n').filter((l) => l !== '')
    .map((l) => l.replace(/^(option name Hash type spin .* max )\d+$/, (_, head) => `${head}2048`));
}

// The UCI checks, all on one worker in order.
async function engine_checks(browser, base) {
  const page = await open_engine(browser, base);
  await check('uci: the identification block of velmor64 (Hash max 2048), ending in uciok', async () => {
    const sent = await send(page, 'uci');
    const ok = await wait_line(page, /^uciok$/, sent.from);
    const block = (await lines_of(page)).slice(sent.from, ok.index + 1);
    expect(block[0] === 'id name Velmor', `first line "${block[0]}"`);
    const native = native_identification();
    if (native) expect(JSON.stringify(block) === JSON.stringify(native),
                       `block differs from velmor64's:\n${block.join('\n')}`);
    return `${block.length} lines${native ? ', as velmor64' : ''}`;
  });
  await check('go perft 5 counts 4865609 from the start position', async () => {
    await send(page, 'position startpos');
    const sent = await send(page, 'go perft 5');
    const total = await wait_line(page, /^Nodes searched: /, sent.from);
    expect(total.line === 'Nodes searched: 4865609', total.line);
  });
  await check('bench prints the signature 13025655', async () => {
    const sent = await send(page, 'bench');
    const summary = await wait_line(page, /^\d+ nodes \d+ nps$/, sent.from, 120000);
    expect(summary.line.startsWith('13025655 nodes '), summary.line);
    return summary.line;
  });
  await check('isready and stop are answered during go infinite; stop within 100 ms', async () => {
    await send(page, 'ucinewgame');
    await send(page, 'position startpos moves e2e4 e7e5');
    const go = await send(page, 'go infinite');
    await wait_line(page, /^info depth \d+/, go.from);
    await new Promise((r) => setTimeout(r, 500));
    const ready = await send(page, 'isready');
    const readyok = await wait_line(page, /^readyok$/, ready.from, 2000);
    const stop = await send(page, 'stop');
    const best = await wait_line(page, /^bestmove /, stop.from, 2000);
    const before = (await lines_of(page)).slice(go.from, stop.from);
    expect(!before.some((l) => l.startsWith('bestmove')), 'bestmove before stop');
    const ms = best.time - stop.time;
    expect(ms < 100, `bestmove ${ms.toFixed(1)} ms after stop`);
    return `readyok after ${(readyok.time - ready.time).toFixed(1)} ms, bestmove ${ms.toFixed(1)} ms after stop`;
  });
  await check('ponderhit during go ponder ends the search with a move', async () => {
    await send(page, 'position startpos moves e2e4');
    const go = await send(page, 'go ponder wtime 3000 btime 3000');
    await wait_line(page, /^info depth \d+/, go.from);
    await new Promise((r) => setTimeout(r, 200));
    const hit = await send(page, 'ponderhit');
    const best = await wait_line(page, /^bestmove [a-h][1-8][a-h][1-8]/, hit.from, 3000);
    const before = (await lines_of(page)).slice(go.from, hit.from);
    expect(!before.some((l) => l.startsWith('bestmove')), 'bestmove before ponderhit');
    return `bestmove ${(best.time - hit.time).toFixed(1)} ms after ponderhit`;
  });
  await check('Threads 4: a search to depth 12 on four threads answers a legal move', async () => {
    await send(page, 'setoption name Threads value 4');
    const fen = 'r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3';
    await send(page, `position fen ${fen}`);
    const go = await send(page, 'go depth 12');
    const best = await wait_line(page, /^bestmove /, go.from, 60000);
    const position = Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
    const move = parseUci(best.line.split(' ')[1]);
    expect(move && position.isLegal(move), best.line);
    await send(page, 'setoption name Threads value 1');
    return best.line;
  });
  await page.close();
}

// The worker on a page served without the isolation headers.
async function refusal_check(browser) {
  await check('without cross-origin isolation the worker says so in an info string', async () => {
    const server = await start_server(0, false);
    try {
      const page = await open_engine(browser, `http://127.0.0.1:${server.address().port}/`, false);
      const sent = await send(page, 'uci');
      const line = await wait_line(page, /^info string ERROR: .*cross-origin isolated/, 0, 10000);
      await page.close();
      return `${line.line.slice(0, 60)}... (${sent.from} lines before uci)`;
    } finally {
      server.close();
    }
  });
}

// The page's moves so far (UCI, chessops' castling form) and its start FEN.
function page_game(page) {
  return page.evaluate(() => ({
    fen: document.querySelector('#board').dataset.startFen,
    moves: (document.querySelector('#board').dataset.moves || '').split(' ').filter(Boolean),
    over: document.querySelector('#board').dataset.over === 'true',
  }));
}

// The position after the moves, checking every move with chessops; returns
// the position or throws naming the first illegal move.
function replay(fen, moves) {
  const position = Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
  moves.forEach((text, i) => {
    const move = parseUci(text);
    if (!move || !position.isLegal(move)) throw new Error(`move ${i + 1} (${text}) is illegal after ${makeFen(position.toSetup())}`);
    position.play(move);
  });
  return position;
}

// Waits until the page's game has more than `count` moves or has ended.
async function wait_page_move(page, count, timeout, whose) {
  try {
    await page.waitForFunction((n) => {
      const board = document.querySelector('#board');
      return (board.dataset.moves || '').split(' ').filter(Boolean).length > n || board.dataset.over === 'true';
    }, { timeout, polling: 20 }, count);
  } catch {
    const state = await page.evaluate(() => `status "${document.querySelector('#status').textContent}", ` +
      `moves "${document.querySelector('#board').dataset.moves}"`);
    throw new Error(`no move by ${whose} within ${timeout} ms (${state})`);
  }
}

// Clicks the two squares of a move on the board, as it is turned.
async function click_move(page, move) {
  const orientation = await page.evaluate(() =>
    document.querySelector('#board.orientation-black, #board .orientation-black') ? 'black' : 'white');
  const box = await (await page.$('#board cg-board')).boundingBox();
  const size = box.width / 8;
  const center = (square) => {
    const file = square % 8, rank = Math.floor(square / 8);
    const x = orientation === 'white' ? file : 7 - file;
    const y = orientation === 'white' ? 7 - rank : rank;
    return [box.x + (x + 0.5) * size, box.y + (y + 0.5) * size];
  };
  await page.mouse.click(...center(move.from));
  await page.mouse.click(...center(move.to));
}

// Plays games on the page as the given colour until the engine has made
// `engine_moves` moves (new games when one ends first); every move of the
// game, the engine's included, must be legal.
async function play_on_page(page, colour, variant, engine_moves) {
  await page.select('#mode', 'play');
  await page.select('#colour', colour);
  await page.select('#variant', variant);
  await page.select('#movetime', '50');
  await page.click('#new-game');
  let counted = 0;
  let seen = 0;
  let seed = 7;
  while (counted < engine_moves) {
    const game = await page_game(page);
    const position = replay(game.fen, game.moves);
    const engine_count = game.moves.filter((_, i) => (i % 2 === 0) === (colour === 'black')).length;
    counted += engine_count - seen;
    seen = engine_count;
    if (counted >= engine_moves) break;
    if (game.over || position.isEnd()) {
      await page.click('#new-game');
      seen = 0;
      continue;
    }
    if (position.turn !== colour) {
      await wait_page_move(page, game.moves.length, 20000, 'the engine');
      continue;
    }
    // The player's move: a pseudo-random legal one, queening promotions.
    const legal = [];
    for (const [from, dests] of position.allDests())
      for (const to of dests) legal.push({ from, to });
    seed = (seed * 1103515245 + 12345) % 2147483648;
    const move = legal[seed % legal.length];
    await click_move(page, move);
    await wait_page_move(page, game.moves.length, 5000, `the player's ${makeUci(move)}`);
  }
  return counted;
}

// The page: games against the engine, then analysis and the screenshot.
async function page_checks(browser, base) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 720 });
  page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  await page.goto(base);
  await page.waitForSelector('#board[data-ready="true"]', { timeout: 30000 });
  await check('the page plays 20 engine moves, every one legal (chessops), both colours, standard and Chess960', async () => {
    const white = await play_on_page(page, 'white', 'standard', 10);
    const black = await play_on_page(page, 'black', 'chess960', 10);
    return `engine moves: ${white} against White (standard start), ${black} against Black (Chess960 start)`;
  });
  await check('analysis: three lines with scores and depth, the best move arrow, the speed', async () => {
    await page.select('#mode', 'analyse');
    await page.select('#colour', 'white');
    await page.select('#variant', 'standard');
    await page.select('#multipv', '3');
    await page.click('#new-game');
    for (const move of ['e2e4', 'e7e5', 'g1f3', 'b8c6', 'f1b5']) {
      await click_move(page, parseUci(move));
      await new Promise((r) => setTimeout(r, 150));
    }
    await page.waitForFunction(() => document.querySelectorAll('#lines li').length === 3 &&
      Number(document.querySelector('#depth').textContent) >= 10, { timeout: 20000, polling: 50 });
    const view = await page.evaluate(() => ({
      lines: [...document.querySelectorAll('#lines li')].map((li) => li.textContent),
      arrows: document.querySelectorAll('#board svg.cg-shapes g, #board svg.cg-shapes line').length,
      nps: document.querySelector('#nps').textContent,
      moves: document.querySelector('#board').dataset.moves,
    }));
    expect(view.moves === 'e2e4 e7e5 g1f3 b8c6 f1b5', `moves "${view.moves}"`);
    view.lines.forEach((l) => expect(/^[+-]?(\d+\.\d\d|#-?\d+) /.test(l), `line "${l}"`));
    expect(view.arrows > 0, 'no arrow on the board');
    expect(/\d/.test(view.nps), `speed "${view.nps}"`);
    mkdirSync(dirname(SCREENSHOT), { recursive: true });
    await page.screenshot({ path: SCREENSHOT });
    return `${view.lines[0]} | nps ${view.nps} | screenshot ${SCREENSHOT}`;
  });
  await page.close();
}

// Serves web/, starts Chromium and runs every check.
async function main() {
  if (!existsSync(resolve(HERE, '../dist/velmor.wasm'))) {
    console.log('FAIL no dist/velmor.wasm: run scripts/build-wasm.sh first');
    process.exit(1);
  }
  const server = await start_server(0, true);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
  try {
    await engine_checks(browser, base);
    await refusal_check(browser);
    await page_checks(browser, base);
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`Browser tests: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.log(`FAIL browser tests could not run: ${error.stack || error}`);
  process.exit(1);
});
