#!/usr/bin/env node
// Drives one engine program through node-uci, the way a client application
// does: the handshake and its options, every kind of "go", MultiPV, pondering,
// new games, option changes, castling in both notations and quit. Each call
// has a time limit, so an answer the library cannot parse fails the check
// instead of hanging the run; every best move and ponder move is checked for
// legality with chessops, and every output line against the strict patterns.
//
//     node session.mjs PROGRAM [--timeout MS]
//
// Prints one line per check; exit status 0 only when every check held.
import { spawn } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import {
  ADDED_OPTIONS, Engine, START_FEN, TimeoutError, hashMax, identification, legalMove, playLine,
  positionFromFen, recordLines, sleep, strictLine, within,
} from './common.mjs';

const args = process.argv.slice(2);
const program = args.find((a, i) => !a.startsWith('--') && args[i - 1] !== '--timeout');
const timeoutIndex = args.indexOf('--timeout');
const TIMEOUT_MS = timeoutIndex >= 0 ? Number(args[timeoutIndex + 1]) : 10000;
if (!program) {
  console.error('usage: node session.mjs PROGRAM [--timeout MS]');
  process.exit(2);
}

const CASTLING_LINE = ['e2e4', 'e7e5', 'g1f3', 'b8c6', 'f1c4', 'g8f6'];
const CHESS960_SHREDDER = 'rk4r1/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w GAga - 0 1';
const CHESS960_KQKQ = 'rk4r1/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w KQkq - 0 1';
const CHESS960_START = 'bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9';
const CHECKMATED = '7k/6Q1/6K1/8/8/8/8/8 b - - 0 1';

let failures = 0;
let checks = 0;

// Records and prints the outcome of one check.
function check(name, ok, detail = '') {
  checks++;
  if (!ok) failures++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${!ok && detail ? `: ${detail}` : ''}`);
  return ok;
}

// One engine process under node-uci, with its raw output recorded.
class Client {
  // Starts the program and completes the handshake ("uci" to "uciok").
  async start() {
    this.engine = new Engine(program);
    await within(this.engine.init(), TIMEOUT_MS, 'init');
    this.record = recordLines(this.engine);
    this.chess960 = false;
  }

  // Ends the process whatever state it is in (after a failed call).
  kill() {
    if (this.engine && this.engine.proc) this.engine.proc.kill('SIGKILL');
  }

  // A node-uci call bounded by the time limit.
  call(label, promise, ms = TIMEOUT_MS) {
    return within(promise, ms, label);
  }

  // Sets an option (node-uci waits for "readyok"); keeps UCI_Chess960 for
  // the notation checks.
  async setoption(name, value) {
    await this.call(`setoption ${name}`, this.engine.setoption(name, value));
    if (name === 'UCI_Chess960') this.chess960 = value === 'true';
  }

  // Sets the position and keeps it, for the legality checks.
  async position(fen, moves = []) {
    this.fen = fen;
    this.moves = moves;
    await this.call('position', this.engine.position(fen, moves));
  }

  // The chessops position the engine was last given.
  current() {
    const pos = playLine(positionFromFen(this.fen), this.moves, this.chess960);
    if (!pos) throw new Error(`the session's own moves are not legal: ${this.moves.join(' ')}`);
    return pos;
  }

  // Checks a go result: a legal best move, and a legal ponder move after it.
  expectLegal(name, result) {
    const pos = this.current();
    const best = legalMove(pos, result.bestmove || '', this.chess960);
    if (!check(`${name}: bestmove ${result.bestmove} is legal`, !!best, this.fen)) return;
    if (result.ponder) {
      pos.play(best);
      check(`${name}: ponder ${result.ponder} is legal`, !!legalMove(pos, result.ponder, this.chess960));
    }
  }

  // Every principal variation reported is a legal line from the position.
  expectLegalLines(name, infos) {
    const start = this.current();
    const bad = infos.filter((i) => i.pv && !playLine(start, i.pv.split(' '), this.chess960));
    check(`${name}: every pv is a legal line`, bad.length === 0, bad.length ? bad[0].pv : '');
  }
}

// Runs the steps of one part of the session on a fresh engine; a call that
// times out or fails ends the part with a failed check, and the next part
// starts a new process.
async function part(title, steps) {
  const client = new Client();
  try {
    await client.start();
    await steps(client);
  } catch (e) {
    check(`${title}: ${e instanceof TimeoutError ? 'timed out' : 'failed'}`, false, e.message);
    client.kill();
    return;
  }
  const bad = client.record.lines.filter((l) => !strictLine(l));
  check(`${title}: every output line is well formed`, bad.length === 0,
    bad.slice(0, 3).map((l) => JSON.stringify(l)).join(', '));
  client.kill();
}

// The whole session, part by part; resolves to the exit status.
async function main() {
  console.log(`session of ${program}`);

  await part('handshake', async (c) => {
    const e = c.engine;
    check('id name and author', e.id.name === 'Velmor' && e.id.author === 'Pennick',
      JSON.stringify(e.id));
    const expected = {
      Hash: { type: 'spin', default: 64, min: 1, max: hashMax(program) },
      MultiPV: { type: 'spin', default: 1, min: 1, max: 10 },
      FEN_Export: { type: 'combo', default: 'Arena', options: ['Arena', 'X-FEN', 'Shredder', 'Standard'] },
      UCI_Chess960: { type: 'check', default: false },
      Ponder: { type: 'check', default: false },
      'Move Overhead': { type: 'spin', default: 30, min: 0, max: 5000 },
      'Clear Hash': { type: 'button' },
      Threads: { type: 'spin', default: 1, min: 1, max: 256 },
      UCI_LimitStrength: { type: 'check', default: false },
      UCI_Elo: { type: 'spin', default: 1000, min: 1000, max: 1850 },
    };
    for (const [name, want] of Object.entries(expected)) {
      const got = e.options.get(name);
      const fields = got ? { ...got } : null;
      if (fields && fields.options) fields.options = fields.options.filter((o) => o);
      check(`option ${name} announced as ${JSON.stringify(want)}`,
        JSON.stringify(fields) === JSON.stringify(want), JSON.stringify(got));
    }
    // The added options the program announces, each as node-uci must read it.
    const added = [...e.options.keys()].filter((name) => !Object.hasOwn(expected, name));
    for (const name of added) {
      const want = ADDED_OPTIONS[name];
      const got = e.options.get(name);
      if (!check(`option ${name} is one of the added options`, !!want)) continue;
      if (want.range) {
        check(`option ${name} announced as a spin with its default in its range`,
          got.type === 'spin' && got.min <= got.default && got.default <= got.max, JSON.stringify(got));
      } else {
        check(`option ${name} announced as ${JSON.stringify(want)}`,
          JSON.stringify(got) === JSON.stringify(want), JSON.stringify(got));
      }
    }
    check('exactly the announced options', e.options.size === Object.keys(expected).length + added.length,
      [...e.options.keys()].join(', '));
    await c.call('isready', e.isready());
    check('isready answered', true);
  });

  // node-uci has read the block already; a plain child process shows it raw.
  const child = spawn(program);
  let text = '';
  child.stdout.on('data', (d) => { text += d; });
  child.stdin.write('uci\n');
  for (let waited = 0; !text.includes('uciok\n') && waited < TIMEOUT_MS; waited += 5) await sleep(5);
  child.kill('SIGKILL');
  const lines = text.split('\n').slice(0, -1);
  check('identification block is exactly the expected lines',
    JSON.stringify(lines) === JSON.stringify(identification(program)), JSON.stringify(lines));

  await part('searches', async (c) => {
    const e = c.engine;
    await c.setoption('Hash', 16);
    await c.position(START_FEN);
    let r = await c.call('go depth', e.go({ depth: 6 }));
    c.expectLegal('go depth 6', r);
    c.expectLegalLines('go depth 6', r.info);
    const depths = r.info.filter((i) => i.score && i.pv).map((i) => i.depth);
    check('go depth 6 reports depths 1 to 6', JSON.stringify(depths) === '[1,2,3,4,5,6]',
      JSON.stringify(depths));

    await c.position(START_FEN, ['d2d4', 'g8f6']);
    let started = Date.now();
    r = await c.call('go clocks', e.go({ wtime: 4000, btime: 4000, winc: 50, binc: 50 }));
    const used = Date.now() - started;
    c.expectLegal('go wtime 4000 btime 4000 winc 50 binc 50', r);
    check(`go with clocks answers within its share (${used} ms)`, used < 1000);

    await c.position(START_FEN, ['e2e4']);
    started = Date.now();
    r = await c.call('go movetime', e.go({ movetime: 300 }));
    const took = Date.now() - started;
    c.expectLegal('go movetime 300', r);
    check(`go movetime 300 takes about 300 ms (${took} ms)`, took >= 150 && took < 1000);

    await c.position(START_FEN, ['e2e4', 'c7c5']);
    const emitter = e.goInfinite({});
    const seen = [];
    emitter.on('data', (d) => seen.push(d));
    await sleep(400);
    r = await c.call('stop', e.stop());
    c.expectLegal('go infinite then stop', r);
    check('go infinite reported while searching', seen.some((d) => d.score && d.pv));

    await c.position(CHECKMATED);
    r = await c.call('go on a mated position', e.go({ depth: 3 }));
    check('a position without moves answers bestmove 0000', r.bestmove === '0000', r.bestmove);
    await c.call('isready', e.isready());
  });

  await part('multipv', async (c) => {
    const e = c.engine;
    await c.setoption('MultiPV', 3);
    await c.position(START_FEN, ['g1f3']);
    const r = await c.call('go depth 5', e.go({ depth: 5 }));
    c.expectLegal('MultiPV 3 go depth 5', r);
    c.expectLegalLines('MultiPV 3', r.info);
    const byDepth = new Map();
    for (const i of r.info.filter((x) => x.score && x.pv)) {
      if (!byDepth.has(i.depth)) byDepth.set(i.depth, []);
      byDepth.get(i.depth).push(i.multipv);
    }
    const tags = [...byDepth.entries()].map(([d, m]) => `${d}:${m.join(',')}`);
    check('MultiPV 3: lines multipv 1, 2, 3 at each of depths 1 to 5',
      tags.join(' ') === '1:1,2,3 2:1,2,3 3:1,2,3 4:1,2,3 5:1,2,3', tags.join(' '));
    await c.setoption('MultiPV', 1);
  });

  await part('ponder', async (c) => {
    const e = c.engine;
    await c.setoption('Ponder', 'true');
    await c.position(START_FEN, ['e2e4', 'e7e5']);
    const first = await c.call('go', e.go({ wtime: 10000, btime: 10000 }));
    c.expectLegal('go before pondering', first);
    check('the answer carries a ponder move', !!first.ponder);
    const moves = ['e2e4', 'e7e5', first.bestmove, first.ponder || 'a7a6'];
    await c.position(START_FEN, moves);
    let answered = false;
    const search = e.go({ ponder: true, wtime: 10000, btime: 10000 });
    search.then(() => { answered = true; }, () => {});
    await sleep(300);
    check('go ponder does not answer before ponderhit', !answered);
    const hit = Date.now();
    await c.call('ponderhit', e.ponderhit());
    const r = await c.call('bestmove after ponderhit', search);
    const after = Date.now() - hit;
    c.expectLegal('go ponder then ponderhit', r);
    check(`ponderhit answered within the move's budget (${after} ms)`, after < 1500);
  });

  await part('games and options', async (c) => {
    const e = c.engine;
    // A few plies of a game with white's short castling, standard notation.
    await c.call('ucinewgame', e.ucinewgame());
    const game = [...CASTLING_LINE];
    await c.position(START_FEN, game);
    let r = await c.call('castling', e.go({ depth: 4, searchmoves: ['e1g1'] }));
    check('castling written e1g1 with UCI_Chess960 false', r.bestmove === 'e1g1', r.bestmove);
    c.expectLegal('castling', r);
    game.push('e1g1');
    for (let ply = 0; ply < 6; ply++) {
      await c.position(START_FEN, game);
      r = await c.call(`game ply ${game.length + 1}`, e.go({ wtime: 3000, btime: 3000, winc: 30, binc: 30 }));
      c.expectLegal(`game ply ${game.length + 1}`, r);
      if (!legalMove(c.current(), r.bestmove, false)) break;
      game.push(r.bestmove);
    }
    await c.call('ucinewgame', e.ucinewgame());

    for (const [name, value] of [
      ['Hash', 128], ['Hash', 1], ['Hash', 64], ['Clear Hash', undefined], ['Move Overhead', 100],
      ['Threads', 2], ['FEN_Export', 'Standard'], ['UCI_LimitStrength', 'true'], ['UCI_Elo', 1400],
      ['UCI_Elo', 1850], ['UCI_LimitStrength', 'false'],
    ]) {
      await c.setoption(name, value);
      await c.position(START_FEN, ['d2d4', 'd7d5']);
      r = await c.call(`go after ${name}`, e.go({ depth: 5 }));
      c.expectLegal(`setoption ${name}${value === undefined ? '' : ` ${value}`}, then go depth 5`, r);
    }
    await c.setoption('Threads', 1);
  });

  // Every added option the program announces is set through node-uci from
  // what the options list says (string values with blanks included), and
  // the engine goes on answering legally with it.
  await part('added options', async (c) => {
    const e = c.engine;
    const has = (name) => e.options.has(name);
    const spinValues = (name) => {
      const o = e.options.get(name);
      return [o.min, Math.round((o.min + o.max) / 2), o.max];
    };
    await c.position(START_FEN, ['e2e4', 'e7e5']);
    if (has('Slow Mover')) {
      for (const value of [...spinValues('Slow Mover'), 100]) {
        await c.setoption('Slow Mover', value);
        const started = Date.now();
        const r = await c.call(`go with Slow Mover ${value}`, e.go({ wtime: 4000, btime: 4000, winc: 40, binc: 40 }));
        const used = Date.now() - started;
        c.expectLegal(`Slow Mover ${value}, go with clocks`, r);
        check(`Slow Mover ${value}: answered before the clock runs out (${used} ms)`, used < 3900);
      }
    }
    if (has('UCI_ShowWDL')) {
      const from = c.record.lines.length;
      await c.setoption('UCI_ShowWDL', 'true');
      await c.setoption('MultiPV', 2);
      const r = await c.call('go with UCI_ShowWDL', e.go({ depth: 6 }));
      c.expectLegal('UCI_ShowWDL true, go depth 6', r);
      const scored = c.record.lines.slice(from).filter((l) => / score /.test(l));
      const sums = scored.map((l) => {
        const m = / score (?:cp|mate) -?\d+ wdl (\d+) (\d+) (\d+) /.exec(l);
        return m ? Number(m[1]) + Number(m[2]) + Number(m[3]) : -1;
      });
      check('UCI_ShowWDL: every score line has wdl right after the score, summing to 1000',
        scored.length >= 12 && sums.every((sum) => sum === 1000), JSON.stringify(scored.slice(0, 2)));
      await c.setoption('MultiPV', 1);
      await c.setoption('UCI_ShowWDL', 'false');
    }
    if (has('UCI_AnalyseMode')) {
      await c.setoption('UCI_AnalyseMode', 'true');
      const r = await c.call('go with UCI_AnalyseMode', e.go({ depth: 5 }));
      c.expectLegal('UCI_AnalyseMode true, go depth 5', r);
      await c.setoption('UCI_AnalyseMode', 'false');
    }
    if (has('Debug Log File')) {
      const path = join(tmpdir(), `velmor session log ${process.pid}.txt`);
      rmSync(path, { force: true });
      await c.setoption('Debug Log File', path);
      const r = await c.call('go with a log', e.go({ depth: 4 }));
      c.expectLegal('Debug Log File set, go depth 4', r);
      await c.setoption('Debug Log File', '');
      let log = '';
      try { log = readFileSync(path, 'utf8'); } catch (err) { log = ''; }
      rmSync(path, { force: true });
      check('Debug Log File with blanks in its name logs the go and its bestmove, then closes',
        log.includes('>> go depth 4\n') && log.includes(`<< bestmove ${r.bestmove}`) &&
          log.trimEnd().endsWith('>> setoption name Debug Log File value'), JSON.stringify(log.slice(-200)));
    }
    if (has('UCI_LimitStrength') && has('UCI_Elo')) {
      await c.setoption('UCI_LimitStrength', 'true');
      for (const value of spinValues('UCI_Elo')) {
        await c.setoption('UCI_Elo', value);
        const started = Date.now();
        const r = await c.call(`go with UCI_Elo ${value}`, e.go({ wtime: 4000, btime: 4000, winc: 40, binc: 40 }));
        c.expectLegal(`UCI_LimitStrength true, UCI_Elo ${value}, go with clocks`, r);
        check(`UCI_Elo ${value}: answered before the clock runs out`, Date.now() - started < 3900);
      }
      await c.setoption('UCI_LimitStrength', 'false');
    }
    check('the added options announced were set', true,
      Object.keys(ADDED_OPTIONS).filter(has).join(', '));
  });

  await part('chess960', async (c) => {
    const e = c.engine;
    await c.setoption('UCI_Chess960', 'true');
    await c.call('ucinewgame', e.ucinewgame());
    await c.position(START_FEN, CASTLING_LINE);
    let r = await c.call('castling', e.go({ depth: 4, searchmoves: ['e1h1'] }));
    check('castling written e1h1 with UCI_Chess960 true', r.bestmove === 'e1h1', r.bestmove);
    for (const [fen, move] of [
      [CHESS960_SHREDDER, 'b1a1'], [CHESS960_SHREDDER, 'b1g1'], [CHESS960_KQKQ, 'b1a1'], [CHESS960_KQKQ, 'b1g1'],
    ]) {
      await c.position(fen);
      r = await c.call(`castling ${move}`, e.go({ depth: 3, searchmoves: [move] }));
      check(`Chess960 castling ${move} from ${fen.split(' ')[2]}`, r.bestmove === move, r.bestmove);
      c.expectLegal(`Chess960 ${move}`, r);
    }
    // Castled on both wings, then searched on.
    await c.position(CHESS960_SHREDDER, ['b1g1', 'b8a8', 'd2d4', 'd7d5']);
    r = await c.call('after castling', e.go({ depth: 6 }));
    c.expectLegal('Chess960 after both castlings', r);
    await c.position(CHESS960_START);
    r = await c.call('Chess960 game', e.go({ wtime: 3000, btime: 3000, winc: 30, binc: 30 }));
    c.expectLegal('Chess960 position with clocks', r);
    c.expectLegalLines('Chess960 position', r.info);
  });

  await part('quit', async (c) => {
    const e = c.engine;
    const proc = e.proc;
    await c.position(START_FEN);
    e.goInfinite({});
    await sleep(200);
    await c.call('quit', e.quit());
    await sleep(50);
    check('quit during a search ends the process with status 0', proc.exitCode === 0,
      `status ${proc.exitCode}, signal ${proc.signalCode}`);
  });

  console.log(`${program}: ${checks - failures} passed, ${failures} failed`);
  return failures ? 1 : 0;
}

main().then((status) => process.exit(status), (e) => {
  console.error(e);
  process.exit(1);
});
