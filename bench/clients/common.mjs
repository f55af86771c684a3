// Shared by the node-uci session and the Chess960 match runner: a time limit
// for every client call, the move rules (through chessops), the output line
// patterns a strict client expects, and the Chess960 start positions.
import { closeSync, openSync, readSync } from 'node:fs';

import nodeUci from 'node-uci';
import { Chess } from 'chessops/chess';
import { makeFen, parseFen } from 'chessops/fen';
import { parseUci } from 'chessops/util';

export const { Engine } = nodeUci;

export const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

// A call that has not resolved in time rejects with this error.
export class TimeoutError extends Error {}

// Resolves or rejects as `promise` does, or rejects with a TimeoutError
// after `ms` milliseconds.
export function within(promise, ms, label) {
  // A call given up on may still reject later (when its process is killed).
  promise.catch(() => {});
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new TimeoutError(`${label}: no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// Resolves after `ms` milliseconds.
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A chessops position from a FEN (either castling notation); throws on a bad FEN.
export function positionFromFen(fen) {
  return Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
}

// The chessops move that `text` denotes in `pos`, or null when it is not a
// legal move written as the engine must write it: castling as king takes
// rook when chess960 is set, as the king's two-square move otherwise.
export function legalMove(pos, text, chess960) {
  const move = parseUci(text);
  if (!move || move.from === undefined) return null;
  const piece = pos.board.get(move.from);
  if (!piece || piece.color !== pos.turn) return null;
  let to = move.to;
  if (piece.role === 'king') {
    const ownRook = pos.board[pos.turn].has(move.to) && pos.board.rook.has(move.to);
    const twoSquares = Math.abs(move.to - move.from) === 2 && (move.from >> 3) === (move.to >> 3);
    if (ownRook && !chess960) return null;
    if (twoSquares && !chess960) {
      const rook = pos.castles.rook[pos.turn][move.to > move.from ? 'h' : 'a'];
      if (rook === undefined) return null;
      to = rook;
    }
  }
  const backRank = (move.to >> 3) === 0 || (move.to >> 3) === 7;
  if (!!move.promotion !== (piece.role === 'pawn' && backRank)) return null;
  if (move.promotion && !['queen', 'rook', 'bishop', 'knight'].includes(move.promotion)) return null;
  if (!pos.dests(move.from).has(to)) return null;
  return { from: move.from, to, promotion: move.promotion };
}

// The wing of a castling move ('h' or 'a'), or null for any other move.
export function castlingWing(pos, move) {
  if (!pos.board.king.has(move.from)) return null;
  if (!pos.board[pos.turn].has(move.to) || !pos.board.rook.has(move.to)) return null;
  return move.to > move.from ? 'h' : 'a';
}

// Plays the move texts on a copy of `pos`; null when one is not legal.
export function playLine(pos, texts, chess960) {
  const p = pos.clone();
  for (const text of texts) {
    const move = legalMove(p, text, chess960);
    if (!move) return null;
    p.play(move);
  }
  return p;
}

const MOVE = '(?:[a-h][1-8][a-h][1-8][qrbn]?)';

// Every line the engine may write after "uciok", each a whole-line pattern
// with single blanks and no trailing blank.
export const OUTPUT_PATTERNS = [
  new RegExp(`^bestmove (?:${MOVE}|0000)(?: ponder ${MOVE})?$`),
  /^readyok$/,
  new RegExp(
    `^info score (?:cp|mate) -?\\d+(?: wdl \\d+ \\d+ \\d+)? depth \\d+ seldepth \\d+ nodes \\d+ time \\d+ nps \\d+ hashfull \\d+` +
      `(?: multipv \\d+)? pv ${MOVE}(?: ${MOVE})*$`,
  ),
  new RegExp(`^info currmovenumber \\d+ currmove ${MOVE}$`),
  /^info depth \d+ time \d+ nodes \d+ nps \d+ hashfull \d+$/,
  /^info depth 0 score (?:mate|cp) 0(?: wdl \d+ \d+ \d+)?$/,
  /^info string \S(?:.*\S)?$/,
];

// The largest Hash the program announces: 2048 for an i386 program (its
// ELF header's class byte is 1), 8192 for an x86-64 one.
export function hashMax(program) {
  const header = Buffer.alloc(5);
  const fd = openSync(program, 'r');
  readSync(fd, header, 0, 5, 0);
  closeSync(fd);
  return header[4] === 1 ? 2048 : 8192;
}

// The identification block of the program, line by line.
export const identification = (program) => [
  'id name Velmor',
  'id author Pennick',
  `option name Hash type spin default 64 min 1 max ${hashMax(program)}`,
  'option name MultiPV type spin default 1 min 1 max 10',
  'option name FEN_Export type combo default Arena var Arena var X-FEN var Shredder var Standard',
  'option name UCI_Chess960 type check default false',
  'option name Ponder type check default false',
  'option name Move Overhead type spin default 30 min 0 max 5000',
  'option name Clear Hash type button',
  'option name Threads type spin default 1 min 1 max 256',
  'option name UCI_LimitStrength type check default false',
  'option name UCI_Elo type spin default 1000 min 1000 max 1850',
  'option name Slow Mover type spin default 100 min 10 max 1000',
  'option name UCI_ShowWDL type check default false',
  'option name UCI_AnalyseMode type check default false',
  'option name Debug Log File type string default <empty>',
  'uciok',
];

// The options added beside the first ones, each announced after them when
// the program has it, with what node-uci must read from its line (a spin
// whose range is the program's own is checked by `range` instead).
export const ADDED_OPTIONS = {
  'Slow Mover': { type: 'spin', default: 100, min: 10, max: 1000 },
  UCI_ShowWDL: { type: 'check', default: false },
  UCI_AnalyseMode: { type: 'check', default: false },
  'Debug Log File': { type: 'string', default: '<empty>' },
  UCI_LimitStrength: { type: 'check', default: false },
  UCI_Elo: { type: 'spin', range: true },
};

// Whether a line of the identification block announces an added option.
export function addedOptionLine(line) {
  const m = /^option name (.+?) type /.exec(line);
  return !!m && Object.hasOwn(ADDED_OPTIONS, m[1]);
}

// True when `line` is one the engine may write after "uciok".
export function strictLine(line) {
  return OUTPUT_PATTERNS.some((pattern) => pattern.test(line));
}

// Collects every complete output line of a node-uci Engine's process, from
// the moment it is called on (node-uci itself trims the lines it parses).
export function recordLines(engine) {
  const record = { lines: [], partial: '' };
  engine.proc.stdout.on('data', (chunk) => {
    record.partial += chunk;
    let n;
    while ((n = record.partial.indexOf('\n')) >= 0) {
      record.lines.push(record.partial.slice(0, n));
      record.partial = record.partial.slice(n + 1);
    }
  });
  return record;
}

// The back rank of Chess960 start position `n` (0 to 959, Scharnagl's
// numbering; 518 is the standard array), as piece letters from a to h.
export function chess960BackRank(n) {
  const rank = new Array(8).fill(null);
  let rest = n;
  rank[2 * (rest % 4) + 1] = 'B';
  rest = Math.floor(rest / 4);
  rank[2 * (rest % 4)] = 'B';
  rest = Math.floor(rest / 4);
  const free = () => rank.map((p, i) => (p ? -1 : i)).filter((i) => i >= 0);
  rank[free()[rest % 6]] = 'Q';
  rest = Math.floor(rest / 6);
  const KNIGHTS = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]];
  const left = free();
  for (const k of KNIGHTS[rest]) rank[left[k]] = 'N';
  const last = free();
  rank[last[0]] = 'R';
  rank[last[1]] = 'K';
  rank[last[2]] = 'R';
  return rank.join('');
}

// The Shredder FEN of Chess960 start position `n`: castling named by the
// rook files, h-side first (e.g. "HAha" for the standard array).
export function chess960Fen(n) {
  const rank = chess960BackRank(n);
  const files = 'abcdefgh';
  const aRook = files[rank.indexOf('R')];
  const hRook = files[rank.lastIndexOf('R')];
  const castling = hRook.toUpperCase() + aRook.toUpperCase() + hRook + aRook;
  return `${rank.toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${rank} w ${castling} - 0 1`;
}

// The repetition key of a position: placement, side, castling rights and a
// legal en-passant square, without the move counters.
export function repetitionKey(pos) {
  return makeFen(pos.toSetup()).split(' ').slice(0, 4).join(' ');
}
