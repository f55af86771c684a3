// Browser tests of the WebAssembly engine and the page, in headless
// Chromium driven by puppeteer-core. Each check prints PASS or FAIL with its
// reason; the last line counts them and the exit status is 0 only when none
// failed.
//
//     node test/browser.mjs [--screenshot FILE] [--phone-screenshot FILE] [--only WORD]
//
// CHROMIUM names the browser (default /usr/bin/chromium), VELMOR64 the native
// program whose identification block the worker must repeat (default
// ../build/velmor64; the comparison is left out when it is missing).
// --only runs the checks whose names contain WORD.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { Chess } from 'chessops/chess';
import { parseFen, makeFen } from 'chessops/fen';
import { parsePgn } from 'chessops/pgn';
import { parseUci, makeUci, parseSquare } from 'chessops/util';
import { start_server } from '../serve.js';
import { check as check_one, expect, summary } from './checks.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const VELMOR64 = process.env.VELMOR64 || resolve(HERE, '../../build/velmor64');
const argv = process.argv.slice(2);
const option = (name, fallback) => (argv.includes(name) ? resolve(argv[argv.indexOf(name) + 1]) : fallback);
const SCREENSHOT = option('--screenshot', resolve(HERE, '../../build-wasm/screenshot.png'));
const PHONE_SCREENSHOT = option('--phone-screenshot', resolve(HERE, '../../build-wasm/phone.png'));
const ONLY = argv.includes('--only') ? argv[argv.indexOf('--only') + 1] : null;
// The largest Hash the worker announces: every value up to it must be had.
const WORKER_HASH_MAX = 1024;

// A check, or none when --only names other checks.
const check = (name, body) => check_one(name, body, ONLY);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A page with the engine worker of dist/SCRIPT started (test/worker-probe.html).
async function open_engine(browser, base, script, show_errors = true) {
  const page = await browser.newPage();
  if (show_errors) page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  await page.goto(base + 'test/worker-probe.html');
  await page.evaluate((script) => window.start_engine(script), script);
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

// The native program's answer to "uci" as the worker must give it: the
// worker's Hash maximum, and Threads max 1 for the single-threaded build.
// Null without the program.
function native_identification(single) {
  if (!existsSync(VELMOR64)) return null;
  const run = spawnSync(VELMOR64, [], { input: 'uci\nquit\n', encoding: 'utf8' });
  return run.stdout.split('\n').filter((l) => l !== '')
    .map((l) => l.replace(/^(option name Hash type spin .* max )\d+$/, (_, head) => `${head}${WORKER_HASH_MAX}`))
    .map((l) => (single ? l.replace(/^(option name Threads type spin .* max )\d+$/, '$11') : l));
}

// The UCI checks of one build, all on one worker in order. `label` names
// the build in the checks.
async function engine_checks(browser, base, script, label) {
  const single = script === 'velmor-single.js';
  const page = await open_engine(browser, base, script);
  await check(`${label}: uci gives the identification block of velmor64 (Hash max ${WORKER_HASH_MAX}${single ? ', Threads max 1' : ''}), ending in uciok`, async () => {
    const sent = await send(page, 'uci');
    const ok = await wait_line(page, /^uciok$/, sent.from);
    const block = (await lines_of(page)).slice(sent.from, ok.index + 1);
    expect(block[0] === 'id name Velmor', `first line "${block[0]}"`);
    const native = native_identification(single);
    if (native) expect(JSON.stringify(block) === JSON.stringify(native),
                       `block differs from velmor64's:\n${block.join('\n')}`);
    return `${block.length} lines${native ? ', as velmor64' : ''}`;
  });
  await check(`${label}: go perft 5 counts 4865609 from the start position`, async () => {
    await send(page, 'position startpos');
    const sent = await send(page, 'go perft 5');
    const total = await wait_line(page, /^Nodes searched: /, sent.from);
    expect(total.line === 'Nodes searched: 4865609', total.line);
  });
  await check(`${label}: bench prints the signature 13025655`, async () => {
    const sent = await send(page, 'bench');
    const summary = await wait_line(page, /^\d+ nodes \d+ nps$/, sent.from, 120000);
    expect(summary.line.startsWith('13025655 nodes '), summary.line);
    return summary.line;
  });
  await check(`${label}: isready and stop are answered during go infinite; stop within 100 ms`, async () => {
    await send(page, 'ucinewgame');
    await send(page, 'position startpos moves e2e4 e7e5');
    const go = await send(page, 'go infinite');
    await wait_line(page, /^info depth \d+/, go.from);
    await sleep(500);
    const waits = [];
    for (let i = 0; i < 5; i++) {
      const ready = await send(page, 'isready');
      const readyok = await wait_line(page, /^readyok$/, ready.from, 2000);
      waits.push(readyok.time - ready.time);
      await sleep(50);
    }
    const stop = await send(page, 'stop');
    const best = await wait_line(page, /^bestmove /, stop.from, 2000);
    const before = (await lines_of(page)).slice(go.from, stop.from);
    expect(!before.some((l) => l.startsWith('bestmove')), 'bestmove before stop');
    const ms = best.time - stop.time;
    expect(ms < 100, `bestmove ${ms.toFixed(1)} ms after stop`);
    return `readyok after ${waits.map((w) => w.toFixed(1)).join(', ')} ms, bestmove ${ms.toFixed(1)} ms after stop`;
  });
  await check(`${label}: ponderhit during go ponder ends the search with a move`, async () => {
    await send(page, 'position startpos moves e2e4');
    const go = await send(page, 'go ponder wtime 3000 btime 3000');
    await wait_line(page, /^info depth \d+/, go.from);
    await sleep(200);
    const hit = await send(page, 'ponderhit');
    const best = await wait_line(page, /^bestmove [a-h][1-8][a-h][1-8]/, hit.from, 3000);
    const before = (await lines_of(page)).slice(go.from, hit.from);
    expect(!before.some((l) => l.startsWith('bestmove')), 'bestmove before ponderhit');
    return `bestmove ${(best.time - hit.time).toFixed(1)} ms after ponderhit`;
  });
  if (!single) {
    await check(`${label}: Threads 4: a search to depth 12 on four threads answers a legal move`, async () => {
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
  } else {
    await check(`${label}: setoption Threads 4 keeps one thread (the search still answers)`, async () => {
      await send(page, 'setoption name Threads value 4');
      await send(page, 'position startpos');
      const go = await send(page, 'go depth 8');
      const best = await wait_line(page, /^bestmove /, go.from, 30000);
      return best.line;
    });
  }
  await check(`${label}: every Hash from 1 to ${WORKER_HASH_MAX} MB is allocated without an error`, async () => {
    // All values in one go, each followed by isready; then the table is
    // used by a search.
    const from = await page.evaluate((max) => {
      const from = window.engine_lines.length;
      for (let mb = 1; mb <= max; mb++) {
        window.send_line(`setoption name Hash value ${mb}`);
        window.send_line('isready');
      }
      return from;
    }, WORKER_HASH_MAX);
    await page.waitForFunction((from, max) =>
      window.engine_lines.slice(from).filter((l) => l === 'readyok').length === max,
    { timeout: 240000, polling: 100 }, from, WORKER_HASH_MAX);
    const errors = (await lines_of(page)).slice(from).filter((l) => /ERROR/.test(l));
    expect(errors.length === 0, `${errors.length} errors, first: ${errors[0]}`);
    await send(page, 'position startpos');
    const go = await send(page, 'go depth 10');
    const best = await wait_line(page, /^bestmove /, go.from, 30000);
    await send(page, 'setoption name Hash value 16');
    return `${WORKER_HASH_MAX} values, then ${best.line} on the 1024 MB table`;
  });
  await check(`${label}: quit during go infinite ends the engine`, async () => {
    await send(page, 'position startpos');
    const go = await send(page, 'go infinite');
    await wait_line(page, /^info depth \d+/, go.from);
    await send(page, 'quit');
    await sleep(300);
    const ready = await send(page, 'isready');
    await sleep(1000);
    const after = (await lines_of(page)).slice(ready.from);
    expect(!after.includes('readyok'), 'isready answered after quit');
    return `${after.length} lines after quit`;
  });
  await page.close();
}

// velmor.js on a page served without the isolation headers.
async function refusal_check(browser, base) {
  await check('velmor.js without cross-origin isolation says so and names velmor-single.js', async () => {
    const page = await open_engine(browser, base, 'velmor.js', false);
    const sent = await send(page, 'uci');
    const line = await wait_line(page, /^info string ERROR: .*cross-origin isolated.*velmor-single\.js/, 0, 10000);
    await page.close();
    return `${line.line.slice(0, 70)}... (${sent.from} lines before uci)`;
  });
}

// A page of the board, recording every line sent to the engine and
// received from it (window.velmor_sent, window.velmor_received, with the
// page's clock), and the failed requests.
async function open_board(browser, base, viewport = { width: 1100, height: 720 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  page.failed_requests = [];
  page.on('response', (response) => {
    if (response.status() >= 400) page.failed_requests.push(`${response.status()} ${response.url()}`);
  });
  await page.evaluateOnNewDocument(() => {
    window.velmor_sent = [];
    window.velmor_received = [];
    const post = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function (line, ...rest) {
      window.velmor_sent.push({ line: String(line), time: performance.now() });
      return post.call(this, line, ...rest);
    };
    const Original = window.Worker;
    window.Worker = function (...args) {
      const worker = new Original(...args);
      worker.addEventListener('message', (event) =>
        window.velmor_received.push({ line: String(event.data), time: performance.now() }));
      return worker;
    };
    window.Worker.prototype = Original.prototype;
  });
  await page.goto(base);
  await page.waitForSelector('#board[data-ready="true"]', { timeout: 30000 });
  return page;
}

// The board's data: start FEN, moves (UCI, chessops' castling form), shown
// ply and FEN, whether and how the game ended.
function board_state(page) {
  return page.evaluate(() => {
    const data = document.querySelector('#board').dataset;
    return {
      fen: data.startFen,
      moves: (data.moves || '').split(' ').filter(Boolean),
      ply: Number(data.ply),
      shown: data.fen,
      chess960: data.chess960 === 'true',
      over: data.over === 'true',
      result: data.result,
      status: document.querySelector('#status').textContent,
    };
  });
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

// Clicks (or taps) two squares on the board, as it is turned; squares as
// chessops numbers.
async function click_squares(page, from, to, tap = false) {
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
  for (const square of [from, to]) {
    if (tap) await page.touchscreen.tap(...center(square));
    else await page.mouse.click(...center(square));
  }
}

// Clicks a move given as UCI text (the king's two squares or king onto
// rook for castling, as typed); for a promotion the piece is then chosen.
async function click_move(page, text, tap = false) {
  const from = parseSquare(text.slice(0, 2));
  const to = parseSquare(text.slice(2, 4));
  await click_squares(page, from, to, tap);
  if (text.length === 5) {
    const role = { q: 'queen', r: 'rook', b: 'bishop', n: 'knight' }[text[4]];
    await page.waitForSelector('#promotion:not([hidden])', { timeout: 2000 });
    await page.click(`#promotion button[data-role="${role}"]`);
  }
}

// Plays moves by clicks in Analyse mode, each of which must be taken.
async function click_moves(page, texts) {
  for (const text of texts) {
    const before = (await board_state(page)).moves.length;
    await click_move(page, text);
    // chessground reports a move made on the board a moment later.
    await page.waitForFunction((n) => (document.querySelector('#board').dataset.moves || '').split(' ').filter(Boolean).length > n,
      { timeout: 2000, polling: 10 }, before).catch(() => {});
    const after = await board_state(page);
    expect(after.moves.length === before + 1, `the click of ${text} made no move (status "${after.status}")`);
  }
  return board_state(page);
}

// Starts from a FEN typed into the page.
async function set_fen(page, fen) {
  await open_io(page);
  await page.$eval('#fen-input', (input, fen) => { input.value = fen; }, fen);
  await page.click('#set-fen');
  return board_state(page);
}

// Opens the FEN and PGN section.
async function open_io(page) {
  await page.$eval('details.io', (details) => { details.open = true; });
}

// Starts an analysis from the standard start position.
async function new_analysis(page) {
  await page.select('#mode', 'analyse');
  await page.select('#variant', 'standard');
  await page.click('#new-game');
}

// Plays games on the page as the given colour until the engine has made
// `engine_moves` moves (new games when one ends first); every move of the
// game, the engine's included, must be legal. With `to_end`, one game is
// played until it ends and its final position returned.
async function play_on_page(page, colour, variant, engine_moves, to_end = false) {
  await page.select('#mode', 'play');
  await page.select('#colour', colour);
  await page.select('#variant', variant);
  await page.select('#movetime', '50');
  await page.click('#new-game');
  let counted = 0;
  let seen = 0;
  let seed = 7;
  for (;;) {
    const game = await board_state(page);
    const position = replay(game.fen, game.moves);
    const engine_count = game.moves.filter((_, i) => (i % 2 === 0) === (colour === 'black')).length;
    counted += engine_count - seen;
    seen = engine_count;
    if (!to_end && counted >= engine_moves) break;
    if (game.over || position.isEnd()) {
      if (to_end) return { game, position };
      await page.click('#new-game');
      seen = 0;
      continue;
    }
    if (position.turn !== colour) {
      await wait_page_move(page, game.moves.length, 20000, 'the engine');
      continue;
    }
    // The player's move: a pseudo-random legal one, promotions to a queen.
    const legal = [];
    for (const [from, dests] of position.allDests())
      for (const to of dests) legal.push({ from, to });
    seed = (seed * 1103515245 + 12345) % 2147483648;
    const move = legal[seed % legal.length];
    const piece = position.board.get(move.from);
    const promotes = piece.role === 'pawn' && (move.to >> 3) % 7 === 0;
    await click_move(page, makeUci(move) + (promotes ? 'q' : ''));
    await wait_page_move(page, game.moves.length, 5000, `the player's ${makeUci(move)}`);
  }
  return counted;
}

// The lines sent to the engine since index `from`.
function sent_since(page, from) {
  return page.evaluate((from) => window.velmor_sent.slice(from).map((s) => s.line), from);
}

// The checks of the page as a game against the engine.
async function play_checks(page) {
  await check('the page plays 20 engine moves, every one legal (chessops), both colours, standard and Chess960', async () => {
    const white = await play_on_page(page, 'white', 'standard', 10);
    const black = await play_on_page(page, 'black', 'chess960', 10);
    return `engine moves: ${white} against White (standard start), ${black} against Black (Chess960 start)`;
  });
  await check('a game against the engine played by clicks to its end shows the result chessops gives', async () => {
    await page.select('#strength', 'full');
    const { game, position } = await play_on_page(page, 'white', 'standard', 0, true);
    const outcome = position.outcome();
    const expected = position.isEnd()
      ? (outcome.winner === 'white' ? '1-0' : outcome.winner === 'black' ? '0-1' : '1/2-1/2')
      : '1/2-1/2';  // repetition or fifty moves, which chessops leaves to the caller
    expect(game.result === expected, `result ${game.result}, expected ${expected} (status "${game.status}")`);
    expect(game.status.includes(`(${game.result})`), `status "${game.status}"`);
    const shown = await page.$eval('#move-list .result', (e) => e.textContent).catch(() => null);
    expect(shown === game.result, `move list ends in "${shown}"`);
    return `${game.moves.length} plies: ${game.status}`;
  });
  await check('strength and think time reach the engine: UCI_LimitStrength and UCI_Elo before go movetime, full strength after', async () => {
    await page.select('#mode', 'play');
    await page.select('#colour', 'white');
    await page.select('#variant', 'standard');
    await page.select('#strength', '1250');
    await page.select('#movetime', '300');
    await page.click('#new-game');
    let from = await page.evaluate(() => window.velmor_sent.length);
    await click_move(page, 'e2e4');
    await wait_page_move(page, 1, 10000, 'the engine');
    let sent = await sent_since(page, from);
    const at = (line) => sent.indexOf(line);
    expect(at('setoption name UCI_LimitStrength value true') >= 0, `no UCI_LimitStrength true in ${sent.join(' | ')}`);
    expect(at('setoption name UCI_Elo value 1250') > at('setoption name UCI_LimitStrength value true'), 'no UCI_Elo 1250 after it');
    expect(at('go movetime 300') > at('setoption name UCI_Elo value 1250'), 'no go movetime 300 after it');
    await page.select('#strength', 'full');
    from = await page.evaluate(() => window.velmor_sent.length);
    await click_move(page, 'd2d4');
    await wait_page_move(page, 3, 10000, 'the engine');
    sent = await sent_since(page, from);
    expect(sent.includes('setoption name UCI_LimitStrength value false'), `no UCI_LimitStrength false in ${sent.join(' | ')}`);
    return sent.filter((l) => /LimitStrength|Elo|go /.test(l)).join(', ');
  });
  await check("the engine's thoughts are hidden on the player's turn unless asked for", async () => {
    const visible = () => page.$eval('#thoughts', (e) => getComputedStyle(e).display !== 'none' && e.querySelectorAll('li').length > 0);
    await page.$eval('#show-thoughts', (box) => { if (box.checked) box.click(); });
    expect(!(await visible()), 'thoughts shown on the player\'s turn');
    await page.click('#show-thoughts');
    expect(await visible(), 'thoughts not shown when asked for');
    const text = await page.$eval('#lines li', (e) => e.textContent);
    await page.click('#show-thoughts');
    expect(!(await visible()), 'thoughts still shown once unticked');
    return `asked for: "${text.slice(0, 50)}"`;
  });
  await check('take-back and navigation: take back, arrow keys, buttons, clicks on the move list', async () => {
    // The game of the check above: 1. e4 ... 2. d4 ..., the player to move.
    const game = await board_state(page);
    expect(game.moves.length === 4 && game.ply === 4, `moves ${game.moves.join(' ')} at ply ${game.ply}`);
    const fen_after = (n) => makeFen(replay(game.fen, game.moves.slice(0, n)).toSetup());
    await page.click('#take-back');
    let now = await board_state(page);
    expect(now.moves.join(' ') === game.moves.slice(0, 2).join(' ') && now.ply === 2, `after take-back: ${now.moves.join(' ')}`);
    expect(now.status === 'Your move', `status "${now.status}"`);
    await page.keyboard.press('ArrowLeft');
    now = await board_state(page);
    expect(now.ply === 1 && now.shown === fen_after(1), `ArrowLeft: ply ${now.ply}`);
    await page.keyboard.press('Home');
    expect((await board_state(page)).shown === fen_after(0), 'Home');
    await page.click('#forward');
    expect((await board_state(page)).ply === 1, 'forward button');
    await page.click('#move-list button[data-ply="2"]');
    now = await board_state(page);
    expect(now.ply === 2 && now.shown === fen_after(2), 'click on the second move');
    await page.click('#first');
    await page.keyboard.press('End');
    expect((await board_state(page)).ply === 2, 'End');
    await page.click('#back');
    expect((await board_state(page)).ply === 1, 'back button');
    await page.keyboard.press('ArrowRight');
    now = await board_state(page);
    expect(now.ply === 2, 'ArrowRight');
    // The game goes on after the take-back.
    await click_move(page, 'g1f3');
    await wait_page_move(page, 3, 10000, 'the engine');
    now = await board_state(page);
    replay(now.fen, now.moves);
    expect(now.moves.length === 4 && now.moves[2] === 'g1f3', `moves ${now.moves.join(' ')}`);
    return `${game.moves.join(' ')} -> take-back -> ${now.moves.join(' ')}`;
  });
}

// The checks of the rules' ends, castling and promotion, by clicks in
// Analyse mode.
async function rules_checks(page) {
  await check('standard castling by clicks: O-O with the king two squares, O-O-O with the king onto the rook, ending in a threefold repetition draw', async () => {
    await new_analysis(page);
    let game = await click_moves(page, ['e2e4', 'e7e5', 'g1f3', 'b8c6', 'f1c4', 'd7d6', 'e1g1', 'c8e6', 'd2d3', 'd8d7', 'b1c3', 'e8a8']);
    let position = replay(game.fen, game.moves);
    const fen = makeFen(position.toSetup());
    expect(fen.startsWith('2kr1bnr/pppq1ppp/2npb3/4p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w'), `after the castlings: ${fen}`);
    expect(game.moves[6] === 'e1h1' && game.moves[11] === 'e8a8', `castling sent as ${game.moves[6]}, ${game.moves[11]}`);
    const sans = await page.$$eval('#move-list button', (b) => b.map((x) => x.textContent));
    expect(sans[6] === 'O-O' && sans[11] === 'O-O-O', `SAN ${sans[6]}, ${sans[11]}`);
    await page.click('#new-game');
    game = await click_moves(page, ['d2d4', 'd7d5', 'b1c3', 'g8f6', 'c1f4', 'e7e6', 'd1d2', 'f8e7', 'e1a1', 'e8g8',
      'g1h3', 'f6g4', 'h3g1', 'g4f6', 'g1h3', 'f6g4', 'h3g1']);
    position = replay(game.fen, game.moves);
    expect(!game.over, `over before the repetition: ${game.status}`);
    game = await click_moves(page, ['g4f6']);
    expect(game.over && game.result === '1/2-1/2' && /threefold/.test(game.status), `after the third repetition: ${game.status}`);
    await click_squares(page, parseSquare('e2'), parseSquare('e4'));
    await sleep(100);
    expect((await board_state(page)).moves.length === game.moves.length, 'a move after the draw was taken');
    return game.status;
  });
  await check('Chess960 castling by clicks, king onto rook: O-O and O-O-O for both sides', async () => {
    await page.select('#variant', 'chess960');
    const start = '1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 w KQkq - 0 1';
    let game = await set_fen(page, start);
    expect(game.chess960, 'not taken as Chess960');
    game = await click_moves(page, ['f1g1', 'f8b8']);
    let fen = makeFen(replay(game.fen, game.moves).toSetup());
    expect(fen.startsWith('2kr2r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 w'), `after O-O, O-O-O: ${fen}`);
    game = await set_fen(page, start);
    game = await click_moves(page, ['f1b1', 'f8g8']);
    fen = makeFen(replay(game.fen, game.moves).toSetup());
    expect(fen.startsWith('1r3rk1/pppppppp/8/8/8/8/PPPPPPPP/2KR2R1 w'), `after O-O-O, O-O: ${fen}`);
    // A king's step of two squares is no castling in Chess960.
    game = await set_fen(page, '1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w KQkq - 0 1');
    await click_squares(page, parseSquare('e1'), parseSquare('c1'));
    await sleep(100);
    expect((await board_state(page)).moves.length === 0, 'the king two squares castled in Chess960');
    game = await click_moves(page, ['e1g1']);
    fen = makeFen(replay(game.fen, game.moves).toSetup());
    expect(fen.startsWith('1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 b'), `king onto rook: ${fen}`);
    await page.select('#variant', 'standard');
    return fen;
  });
  await check('promotion to a knight by clicks (after one cancelled), ending in a draw by insufficient material', async () => {
    await set_fen(page, 'k7/4P3/8/8/8/8/8/K7 w - - 0 1');
    // The piece box, then cancelled: no move.
    await click_squares(page, parseSquare('e7'), parseSquare('e8'));
    await page.waitForSelector('#promotion:not([hidden])', { timeout: 2000 });
    const glyphs = await page.$$eval('#promotion button[data-role]', (b) => b.map((x) => x.textContent).join(''));
    await page.click('#promotion-cancel');
    const cancelled = await board_state(page);
    expect(cancelled.moves.length === 0 && cancelled.shown === 'k7/4P3/8/8/8/8/8/K7 w - - 0 1' &&
           await page.$eval('#promotion', (e) => e.hidden), `after cancelling: ${cancelled.shown}`);
    expect(glyphs === '♕♖♗♘', `pieces offered: ${glyphs}`);
    const game = await click_moves(page, ['e7e8n']);
    expect(game.shown === 'k3N3/8/8/8/8/8/8/K7 b - - 0 1', `after the promotion: ${game.shown}`);
    expect(game.over && /insufficient/.test(game.status) && game.result === '1/2-1/2', game.status);
    const san = await page.$eval('#move-list button', (b) => b.textContent);
    expect(san === 'e8=N', `SAN ${san}`);
    return game.status;
  });
  await check('checkmate, stalemate and the fifty-move rule end the game with the result', async () => {
    const ends = [];
    await new_analysis(page);
    let game = await click_moves(page, ['f2f3', 'e7e5', 'g2g4', 'd8h4']);
    expect(game.over && game.result === '0-1' && /Checkmate: Black wins/.test(game.status), `mate: ${game.status}`);
    ends.push(game.status);
    await set_fen(page, 'k7/8/8/1Q6/8/8/8/K7 w - - 0 1');
    game = await click_moves(page, ['b5b6']);
    expect(game.over && game.result === '1/2-1/2' && /stalemate/.test(game.status), `stalemate: ${game.status}`);
    ends.push(game.status);
    await set_fen(page, 'k7/8/8/8/8/8/8/KQ6 w - - 99 80');
    game = await click_moves(page, ['b1c2']);
    expect(game.over && game.result === '1/2-1/2' && /fifty/.test(game.status), `fifty moves: ${game.status}`);
    ends.push(game.status);
    return ends.join('; ');
  });
}

// The checks of positions and games in and out.
async function io_checks(page, origin) {
  await page.browserContext().overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
  await check('FEN in and out: set from the FEN box, copied to the clipboard, a broken FEN refused', async () => {
    await page.select('#mode', 'analyse');
    const fen = 'r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4';
    let game = await set_fen(page, fen);
    expect(game.fen === fen && game.shown === fen && game.moves.length === 0, `start ${game.fen}`);
    await page.click('#copy-fen');
    await page.waitForFunction((fen) => document.querySelector('#export').value === fen, { timeout: 2000 }, fen);
    expect((await clipboard()) === fen, 'clipboard differs');
    game = await click_moves(page, ['h5f7']);
    expect(/Checkmate: White wins/.test(game.status), game.status);
    await page.click('#copy-fen');
    const after = await clipboard();
    expect(after === game.shown, `copied ${after}`);
    game = await set_fen(page, 'this is no fen');
    expect(/FEN refused/.test(game.status) && game.fen === fen, `status "${game.status}"`);
    return after;
  });
  await check('PGN in and out: loaded with its moves to step through, copied with headers and result, read back', async () => {
    const pgn = '[Event "Test"]\n[White "Anna"]\n[Black "Ben"]\n[Result "*"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 *\n';
    await open_io(page);
    await page.$eval('#pgn-input', (input, pgn) => { input.value = pgn; }, pgn);
    await page.click('#load-pgn');
    let game = await board_state(page);
    expect(game.moves.length === 10 && game.ply === 0, `${game.moves.length} moves at ply ${game.ply}`);
    expect(game.moves[8] === 'e1h1', `castling as ${game.moves[8]}`);
    for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowRight');
    game = await board_state(page);
    expect(game.shown === makeFen(replay(game.fen, game.moves.slice(0, 5)).toSetup()), `after five steps: ${game.shown}`);
    await page.click('#copy-pgn');
    const out = await clipboard();
    expect(/\[White "Anna"\]/.test(out) && /\[Black "Ben"\]/.test(out) && /\[Event "Test"\]/.test(out), `headers: ${out}`);
    expect(out.includes('1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 *'), `moves: ${out}`);
    const back = parsePgn(out)[0];
    expect([...back.moves.mainline()].length === 10, 'the copied PGN does not read back');
    // A Chess960 game from its FEN, to its end.
    const fen960 = 'nrbqkbrn/pppppppp/8/8/8/8/PPPPPPPP/NRBQKBRN w KQkq - 0 1';
    const pgn960 = `[Variant "Chess960"]\n[SetUp "1"]\n[FEN "${fen960}"]\n\n1. g3 g6 2. Bg2 Bg7 3. O-O O-O *\n`;
    await page.$eval('#pgn-input', (input, pgn) => { input.value = pgn; }, pgn960);
    await page.click('#load-pgn');
    game = await board_state(page);
    expect(game.chess960 && game.moves.length === 6 && game.moves[4] === 'e1g1', `Chess960: ${game.moves.join(' ')}`);
    await page.keyboard.press('End');
    await page.click('#copy-pgn');
    const out960 = await clipboard();
    expect(/\[Variant "Chess960"\]/.test(out960) && out960.includes(`[FEN "${fen960}"]`) && out960.includes('3. O-O O-O'), out960);
    return out.split('\n').filter((l) => l && !l.startsWith('[')).join(' ');
  });
}

// Analysis: lines, arrow, speed, evaluation bar and WDL.
async function analysis_checks(page) {
  await check('analysis: three lines with scores and depth, the arrow, the speed, the evaluation bar and WDL of line 1', async () => {
    await new_analysis(page);
    await page.select('#multipv', '3');
    await click_moves(page, ['e2e4', 'e7e5', 'g1f3', 'b8c6', 'f1b5']);
    await page.waitForFunction(() => document.querySelectorAll('#lines li').length === 3 &&
      Number(document.querySelector('#depth').textContent) >= 10 &&
      document.querySelector('#eval-bar').dataset.share !== undefined, { timeout: 20000, polling: 50 });
    const view = await page.evaluate(() => ({
      lines: [...document.querySelectorAll('#lines li')].map((li) => li.textContent),
      arrows: document.querySelectorAll('#board svg.cg-shapes g, #board svg.cg-shapes line').length,
      nps: document.querySelector('#nps').textContent,
      moves: document.querySelector('#board').dataset.moves,
      share: Number(document.querySelector('#eval-bar').dataset.share),
      fill: parseFloat(document.querySelector('#eval-fill').style.height),
      bar: getComputedStyle(document.querySelector('#eval-bar')).display,
      wdl: document.querySelector('#wdl').textContent,
      showwdl: window.velmor_sent.some((s) => s.line === 'setoption name UCI_ShowWDL value true'),
    }));
    expect(view.moves === 'e2e4 e7e5 g1f3 b8c6 f1b5', `moves "${view.moves}"`);
    view.lines.forEach((l) => expect(/^[+-]?(\d+\.\d\d|#-?\d+) /.test(l), `line "${l}"`));
    expect(view.arrows > 0, 'no arrow on the board');
    expect(/\d/.test(view.nps), `speed "${view.nps}"`);
    expect(view.showwdl, 'UCI_ShowWDL not set');
    expect(view.bar !== 'none' && view.share > 0 && view.share < 1 && Math.abs(view.fill - view.share * 100) < 0.2,
           `bar ${view.bar}, share ${view.share}, fill ${view.fill}%`);
    const wdl = /White wins (\d+\.\d)% · draw (\d+\.\d)% · Black wins (\d+\.\d)%/.exec(view.wdl);
    expect(wdl && Math.abs(Number(wdl[1]) + Number(wdl[2]) + Number(wdl[3]) - 100) < 0.3, `WDL "${view.wdl}"`);
    mkdirSync(dirname(SCREENSHOT), { recursive: true });
    await page.$eval('details.io', (details) => { details.open = false; });
    await page.screenshot({ path: SCREENSHOT });
    // A mate in one for White fills the bar.
    await set_fen(page, '6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1');
    await page.waitForFunction(() => document.querySelector('#eval-text').textContent === '#1', { timeout: 10000, polling: 50 });
    const mate = await page.$eval('#eval-bar', (e) => e.dataset.share);
    expect(Number(mate) === 1, `share ${mate} at a mate in one`);
    return `${view.lines[0]} | ${view.wdl} | bar ${view.share} | nps ${view.nps} | screenshot ${SCREENSHOT}`;
  });
}

// The page on a phone: 390 px wide, the board across it, nothing wider.
async function phone_checks(browser, base) {
  await check('phone layout at 390 px: viewport meta, board scaled to the width, no sideways scrolling, a move by taps, analysis with the bar', async () => {
    const page = await open_board(browser, base, { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
    // chessground follows its frame's size a frame later.
    await page.waitForFunction(() => document.querySelector('#board cg-board').getBoundingClientRect().width > 360,
      { timeout: 2000, polling: 20 }).catch(() => {});
    const view = await page.evaluate(() => ({
      meta: document.querySelector('meta[name="viewport"]')?.content,
      width: document.documentElement.scrollWidth,
      board: (({ width, right }) => ({ width, right }))(document.querySelector('#board cg-board').getBoundingClientRect()),
      panel: document.querySelector('.panel').getBoundingClientRect().right,
    }));
    expect(/width=device-width/.test(view.meta || ''), `viewport meta "${view.meta}"`);
    expect(view.width <= 390, `page ${view.width} px wide`);
    expect(view.board.width >= 340 && view.board.right <= 390 && view.panel <= 390, `board ${view.board.width} px`);
    await page.select('#movetime', '50');
    await click_move(page, 'e2e4', true);
    await wait_page_move(page, 1, 10000, 'the engine');
    const game = await board_state(page);
    replay(game.fen, game.moves);
    // Analysis beside the evaluation bar, still within the width.
    await page.select('#mode', 'analyse');
    await page.waitForFunction(() => document.querySelectorAll('#lines li').length === 3 &&
      Number(document.querySelector('#depth').textContent) >= 10, { timeout: 20000, polling: 50 });
    const analysis = await page.evaluate(() => ({
      width: document.documentElement.scrollWidth,
      bar: document.querySelector('#eval-bar').getBoundingClientRect().width,
      right: document.querySelector('#board cg-board').getBoundingClientRect().right,
    }));
    expect(analysis.width <= 390 && analysis.bar > 0 && analysis.right <= 390, `analysis: ${JSON.stringify(analysis)}`);
    await sleep(300);
    mkdirSync(dirname(PHONE_SCREENSHOT), { recursive: true });
    await page.screenshot({ path: PHONE_SCREENSHOT, fullPage: true });
    expect(page.failed_requests.length === 0, `failed requests: ${page.failed_requests.join(', ')}`);
    await page.close();
    return `board ${view.board.width.toFixed(0)} px of ${view.width}, moves ${game.moves.join(' ')}, screenshot ${PHONE_SCREENSHOT}`;
  });
}

// The page served without the isolation headers: the single-threaded build
// plays and stops.
async function single_page_checks(browser, base) {
  await check('page without cross-origin isolation: single-threaded build, a game move, analysis stopped by each move within 100 ms', async () => {
    const page = await open_board(browser, base);
    const view = await page.evaluate(() => ({
      build: document.querySelector('#engine-build').textContent,
      threads: document.querySelectorAll('#threads option').length,
      isolated: self.crossOriginIsolated,
    }));
    expect(!view.isolated && view.build === 'single-threaded build' && view.threads === 1, JSON.stringify(view));
    await page.select('#mode', 'play');
    await page.select('#movetime', '300');
    await page.click('#new-game');
    await click_move(page, 'e2e4');
    await wait_page_move(page, 1, 10000, 'the engine');
    let game = await board_state(page);
    replay(game.fen, game.moves);
    await page.select('#mode', 'analyse');
    const stops = [];
    for (let i = 0; i < 3; i++) {
      await page.waitForFunction(() => Number(document.querySelector('#depth').textContent) >= 8, { timeout: 10000, polling: 50 });
      const from = await page.evaluate(() => window.velmor_sent.length);
      const position = replay(game.fen, game.moves);
      const [square, dests] = [...position.allDests()].find(([, d]) => d.nonEmpty());
      await click_moves(page, [makeUci({ from: square, to: dests.first() })]);
      const answer = await page.waitForFunction((from) => {
        const stop = window.velmor_sent.slice(from).find((s) => s.line === 'stop');
        const best = stop && window.velmor_received.find((r) => r.time >= stop.time && r.line.startsWith('bestmove'));
        return best ? best.time - stop.time : false;
      }, { timeout: 5000, polling: 5 }, from);
      stops.push(await answer.jsonValue());
      game = await board_state(page);
    }
    expect(stops.every((ms) => ms < 100), `stop answered after ${stops.join(', ')} ms`);
    await page.close();
    return `${view.build}; stop answered after ${stops.map((ms) => ms.toFixed(1)).join(', ')} ms; moves ${game.moves.join(' ')}`;
  });
}

// The page: games against the engine, the rules, positions in and out,
// analysis, the favicon.
async function page_checks(browser, base) {
  const page = await open_board(browser, base);
  await play_checks(page);
  await rules_checks(page);
  await io_checks(page, base.replace(/\/$/, ''));
  await analysis_checks(page);
  await check('the page loads without a failed request (favicon included)', async () => {
    expect(page.failed_requests.length === 0, page.failed_requests.join(', '));
    const icon = await page.$eval('link[rel="icon"]', (l) => l.href);
    return icon;
  });
  await page.close();
}

// Serves web/ twice (with and without the isolation headers), starts
// Chromium and runs every check.
async function main() {
  if (!existsSync(resolve(HERE, '../dist/velmor.wasm')) || !existsSync(resolve(HERE, '../dist/velmor-single.wasm'))) {
    console.log('FAIL no dist/velmor.wasm or dist/velmor-single.wasm: run scripts/build-wasm.sh first');
    process.exit(1);
  }
  const isolated = await start_server(0, true);
  const plain = await start_server(0, false);
  const base = `http://127.0.0.1:${isolated.address().port}/`;
  const plain_base = `http://127.0.0.1:${plain.address().port}/`;
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
  try {
    await engine_checks(browser, base, 'velmor.js', 'threaded worker');
    await engine_checks(browser, plain_base, 'velmor-single.js', 'single-threaded worker');
    await refusal_check(browser, plain_base);
    await page_checks(browser, base);
    await phone_checks(browser, base);
    await single_page_checks(browser, plain_base);
  } finally {
    await browser.close();
    isolated.close();
    plain.close();
  }
  const { line, ok } = summary('Browser tests');
  console.log(line);
  process.exit(ok ? 0 : 1);
}

main().catch((error) => {
  console.log(`FAIL browser tests could not run: ${error.stack || error}`);
  process.exit(1);
});
