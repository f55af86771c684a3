#!/usr/bin/env node
// Chess960 games between two engine processes through node-uci. Each pair of
// games starts from a random Chess960 position (Scharnagl number 0 to 959),
// once with each program as white. The engines get only "UCI_Chess960 true";
// positions go out as "position fen <Shredder FEN> moves ...", every answer is
// checked for legality with chessops (castling must be written king takes
// rook), the script keeps the clocks (a flag fall is a failure), and a game
// ends by the rules (mate, stalemate, insufficient material, fifty moves,
// threefold repetition) or as a draw at the ply cap.
//
//     node match960.mjs PROGRAM_A [PROGRAM_B] [--games N] [--tc 2+0.05]
//                       [--seed S] [--max-plies 300]
//
// Exit status 0 only when no move was illegal, no clock fell, no engine
// crashed or hung, and castling was seen on both wings.
import {
  Engine, TimeoutError, castlingWing, chess960Fen, legalMove, positionFromFen, repetitionKey,
  within,
} from './common.mjs';

const COMMAND_TIMEOUT_MS = 10000;

// Reads the command line; exits with a usage line when it makes no sense.
function parseArgs(argv) {
  const options = { programs: [], games: 10, base: 2000, inc: 50, seed: 1, maxPlies: 300 };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--games') options.games = Number(argv[++i]);
    else if (a === '--seed') options.seed = Number(argv[++i]);
    else if (a === '--max-plies') options.maxPlies = Number(argv[++i]);
    else if (a === '--tc') {
      const [base, inc = '0'] = String(argv[++i]).split('+');
      options.base = Math.round(Number(base) * 1000);
      options.inc = Math.round(Number(inc) * 1000);
    } else options.programs.push(a);
  }
  const bad = [options.games, options.base, options.inc, options.seed, options.maxPlies].some(
    (v) => !Number.isFinite(v) || v < 0);
  if (!options.programs.length || options.programs.length > 2 || bad) {
    console.error('usage: node match960.mjs PROGRAM_A [PROGRAM_B] [--games N] [--tc 2+0.05] [--seed S] [--max-plies 300]');
    process.exit(2);
  }
  if (options.programs.length === 1) options.programs.push(options.programs[0]);
  return options;
}

// A small seeded generator (mulberry32): the same seed gives the same openings.
function randomGenerator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// One engine process; `crashed` tells whether it ended without being told to.
class Player {
  constructor(program, name) {
    this.program = program;
    this.name = name;
  }

  // Starts the program, completes the handshake and sets UCI_Chess960.
  async start() {
    this.engine = new Engine(this.program);
    this.quitting = false;
    this.crashed = false;
    await within(this.engine.init(), COMMAND_TIMEOUT_MS, `${this.name} init`);
    this.proc = this.engine.proc;
    this.proc.on('exit', () => {
      if (!this.quitting) this.crashed = true;
    });
    this.proc.stderr.on('data', (d) => process.stderr.write(`${this.name} stderr: ${d}`));
    await within(this.engine.setoption('UCI_Chess960', 'true'), COMMAND_TIMEOUT_MS,
      `${this.name} setoption`);
  }

  // Ends a process that hung or died, and starts a fresh one.
  async restart() {
    this.quitting = true;
    this.proc.kill('SIGKILL');
    await this.start();
  }

  // Sends quit and returns the exit status (null when it had to be killed).
  async quit() {
    this.quitting = true;
    const proc = this.proc;
    try {
      await within(this.engine.quit(), COMMAND_TIMEOUT_MS, `${this.name} quit`);
    } catch {
      proc.kill('SIGKILL');
      return null;
    }
    return proc.exitCode;
  }
}

// How a game ended by the rules, or null while it goes on.
function gameEnd(pos, seen, plies, maxPlies) {
  if (pos.isCheckmate()) return { result: pos.turn === 'white' ? '0-1' : '1-0', reason: 'checkmate' };
  if (pos.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (pos.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (pos.halfmoves >= 100) return { result: '1/2-1/2', reason: 'fifty moves' };
  if ((seen.get(repetitionKey(pos)) || 0) >= 3) return { result: '1/2-1/2', reason: 'threefold repetition' };
  if (plies >= maxPlies) return { result: '1/2-1/2', reason: 'ply cap' };
  return null;
}

// Plays one game; returns its result and reason, counting faults in `report`.
async function playGame(white, black, startNumber, options, report) {
  const fen = chess960Fen(startNumber);
  const pos = positionFromFen(fen);
  const moves = [];
  const seen = new Map([[repetitionKey(pos), 1]]);
  const clocks = { white: options.base, black: options.base };
  for (const p of [white, black]) {
    await within(p.engine.ucinewgame(), COMMAND_TIMEOUT_MS, `${p.name} ucinewgame`);
  }
  for (;;) {
    const end = gameEnd(pos, seen, moves.length, options.maxPlies);
    if (end) return end;
    const side = pos.turn;
    const mover = side === 'white' ? white : black;
    const loss = side === 'white' ? '0-1' : '1-0';
    let answer;
    let used;
    try {
      await within(mover.engine.position(fen, moves), COMMAND_TIMEOUT_MS, `${mover.name} position`);
      const started = process.hrtime.bigint();
      answer = await within(
        mover.engine.go({ wtime: clocks.white, btime: clocks.black, winc: options.inc, binc: options.inc }),
        clocks[side] + 5000, `${mover.name} go`);
      used = Number((process.hrtime.bigint() - started) / 1000000n);
    } catch (e) {
      if (mover.crashed) {
        report.crashes++;
        console.log(`  ${mover.name} crashed after ${moves.length} plies`);
      } else if (e instanceof TimeoutError) {
        report.timeLosses++;
        console.log(`  ${mover.name} gave no answer after ${moves.length} plies (${e.message})`);
      } else {
        report.crashes++;
        console.log(`  ${mover.name} failed: ${e && e.message ? e.message : e}`);
      }
      await mover.restart();
      return { result: loss, reason: 'no answer' };
    }
    report.longestThink = Math.max(report.longestThink, used);
    clocks[side] -= used;
    if (clocks[side] < 0) {
      report.timeLosses++;
      console.log(`  ${mover.name} lost on time (${used} ms used) after ${moves.length} plies`);
      return { result: loss, reason: 'time' };
    }
    report.lowestClock = Math.min(report.lowestClock, clocks[side]);
    clocks[side] += options.inc;
    const move = legalMove(pos, answer.bestmove || '', true);
    if (!move) {
      report.illegal++;
      console.log(`  ${mover.name}: illegal move ${answer.bestmove} in ${fen} moves ${moves.join(' ')}`);
      return { result: loss, reason: 'illegal move' };
    }
    const wing = castlingWing(pos, move);
    if (wing) report.castlings[side][wing]++;
    pos.play(move);
    moves.push(answer.bestmove);
    const key = repetitionKey(pos);
    seen.set(key, (seen.get(key) || 0) + 1);
    report.plies++;
  }
}

// Plays the match and prints the report; resolves to the exit status.
async function main() {
  const options = parseArgs(process.argv.slice(2));
  const random = randomGenerator(options.seed);
  const players = [new Player(options.programs[0], 'A'), new Player(options.programs[1], 'B')];
  console.log(`A: ${options.programs[0]}`);
  console.log(`B: ${options.programs[1]}`);
  console.log(`${options.games} games at ${options.base / 1000} s + ${options.inc / 1000} s, ` +
    `seed ${options.seed}, draw at ${options.maxPlies} plies`);
  const report = {
    illegal: 0, timeLosses: 0, crashes: 0, plies: 0, longestThink: 0, lowestClock: options.base,
    castlings: { white: { h: 0, a: 0 }, black: { h: 0, a: 0 } },
  };
  const score = { A: { win: 0, draw: 0, loss: 0 } };
  const reasons = {};
  const started = Date.now();
  for (const p of players) await p.start();
  let startNumber = 0;
  for (let game = 0; game < options.games; game++) {
    if (game % 2 === 0) startNumber = Math.floor(random() * 960);
    const [white, black] = game % 2 === 0 ? players : [players[1], players[0]];
    const { result, reason } = await playGame(white, black, startNumber, options, report);
    reasons[reason] = (reasons[reason] || 0) + 1;
    const aWhite = white.name === 'A';
    if (result === '1/2-1/2') score.A.draw++;
    else if ((result === '1-0') === aWhite) score.A.win++;
    else score.A.loss++;
    console.log(`game ${game + 1}: #${startNumber} ${chess960Fen(startNumber).split(' ')[0].slice(-8)} ` +
      `${white.name}-${black.name} ${result} (${reason})`);
  }
  const statuses = [];
  for (const p of players) statuses.push(await p.quit());
  const c = report.castlings;
  const seconds = Math.round((Date.now() - started) / 1000);
  console.log(`games ${options.games}: A +${score.A.win} =${score.A.draw} -${score.A.loss}; ` +
    Object.entries(reasons).map(([r, n]) => `${r} ${n}`).join(', '));
  console.log(`plies ${report.plies}  illegal moves ${report.illegal}  time losses ${report.timeLosses}  ` +
    `crashes ${report.crashes}  exit statuses ${statuses.join(' ')}`);
  console.log(`castlings: white h-side ${c.white.h}, white a-side ${c.white.a}, ` +
    `black h-side ${c.black.h}, black a-side ${c.black.a}`);
  console.log(`longest think ${report.longestThink} ms  lowest clock left ${report.lowestClock} ms  ` +
    `elapsed ${seconds} s`);
  const bothWings = c.white.h + c.black.h > 0 && c.white.a + c.black.a > 0;
  if (!bothWings) console.log('castling was not seen on both wings');
  const clean = !report.illegal && !report.timeLosses && !report.crashes &&
    statuses.every((s) => s === 0);
  return clean && bothWings ? 0 : 1;
}

main().then((status) => process.exit(status), (e) => {
  console.error(e);
  process.exit(1);
});
