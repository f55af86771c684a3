// The page: a chessground board to play against Velmor or analyse with it.
// chessops keeps the rules and writes the moves; the engine is the worker of
// dist/velmor.js, spoken to in UCI with UCI_Chess960 set, so every castling
// move travels as king takes rook, the form chessops uses for all starts.
import { Chessground } from 'chessground';
import { Chess, normalizeMove } from 'chessops/chess';
import { chessgroundDests } from 'chessops/compat';
import { makeFen, parseFen } from 'chessops/fen';
import { makeSanVariation, makeSanAndPlay } from 'chessops/san';
import { makeSquare, makeUci, parseSquare, parseUci } from 'chessops/util';

const STANDARD_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const $ = (id) => document.getElementById(id);

const game = {
  start_fen: STANDARD_FEN,
  moves: [],         // UCI, castling as king takes rook
  position: null,    // chessops position after the moves
  over: false,
};
const engine = {
  worker: null,
  ready: false,
  searching: false,
  purpose: null,     // 'play' or 'analyse' for the running search
  next: null,        // the search to start once the running one has answered
  lines: [],         // per MultiPV index: { score, depth, pv }
  orientation: 'white',
};
let ground = null;

// A random Chess960 back rank, as FEN letters from a to h: bishops on one
// light and one dark square, queen and knights on free squares, then the
// king between the two rooks on the three squares left (each of the 960
// ranks equally likely).
function chess960_rank() {
  const rank = Array(8).fill(null);
  const pick = (squares) => squares[Math.floor(Math.random() * squares.length)];
  const free = () => rank.map((p, i) => (p ? -1 : i)).filter((i) => i >= 0);
  rank[pick([0, 2, 4, 6])] = 'b';
  rank[pick([1, 3, 5, 7])] = 'b';
  for (const piece of ['q', 'n', 'n']) rank[pick(free())] = piece;
  free().forEach((square, i) => { rank[square] = 'rkr'[i]; });
  return rank.join('');
}

// A start FEN for the chosen variant (a random Chess960 start).
function start_fen() {
  if ($('variant').value !== 'chess960') return STANDARD_FEN;
  const rank = chess960_rank();
  return `${rank}/pppppppp/8/8/8/8/PPPPPPPP/${rank.toUpperCase()} w KQkq - 0 1`;
}

// The chessops position after the moves (UCI text) from the FEN.
function position_from(fen, moves) {
  const position = Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
  for (const text of moves) position.play(parseUci(text));
  return position;
}

// Posts one UCI line to the engine.
function send(line) {
  engine.worker.postMessage(line);
}

// Score text from White's view: pawns with two decimals, or #N for a mate.
function score_text(kind, value, turn) {
  const sign = turn === 'white' ? 1 : -1;
  if (kind === 'mate') return `#${sign * value}`;
  const pawns = (sign * value) / 100;
  return (pawns > 0 ? '+' : '') + pawns.toFixed(2);
}

// Lists the engine's lines (score, depth, moves in SAN) and draws the best
// move's arrow while analysing.
function show_lines() {
  const list = $('lines');
  list.replaceChildren();
  const position = game.position;
  engine.lines.forEach((line) => {
    if (!line) return;
    let san = '';
    try {
      san = makeSanVariation(position, line.pv.map(parseUci));
    } catch {
      san = line.pv.join(' ');
    }
    const item = document.createElement('li');
    item.textContent = `${line.score} (depth ${line.depth}) ${san}`;
    list.appendChild(item);
  });
  const best = engine.lines[0] && engine.lines[0].pv[0];
  const move = best && parseUci(best);
  ground.setAutoShapes(move && engine.purpose === 'analyse'
    ? [{ orig: makeSquare(move.from), dest: makeSquare(move.to), brush: 'blue' }]
    : []);
}

// One "info" line of the engine: depth, speed and the MultiPV lines.
function read_info(tokens) {
  const value = (key) => {
    const i = tokens.indexOf(key);
    return i >= 0 ? tokens[i + 1] : undefined;
  };
  if (value('nps') !== undefined) $('nps').textContent = Number(value('nps')).toLocaleString('en');
  const pv_at = tokens.indexOf('pv');
  const score_at = tokens.indexOf('score');
  if (pv_at < 0 || score_at < 0 || value('depth') === undefined) return;
  const index = Number(value('multipv') || 1) - 1;
  if (index === 0) engine.lines.length = 1;
  engine.lines[index] = {
    score: score_text(tokens[score_at + 1], Number(tokens[score_at + 2]), game.position.turn),
    depth: Number(value('depth')),
    pv: tokens.slice(pv_at + 1),
  };
  $('depth').textContent = value('depth');
  show_lines();
}

// One line of the engine's output: the handshake, the search reports, the
// answer.
function on_engine_line(line) {
  const tokens = line.split(' ');
  if (tokens[0] === 'info' && tokens[1] === 'string') {
    if (line.includes('ERROR')) $('status').textContent = line.slice(12);
  } else if (tokens[0] === 'info') {
    if (engine.searching) read_info(tokens);
  } else if (tokens[0] === 'uciok') {
    send(`setoption name UCI_Chess960 value true`);
    send('isready');
  } else if (tokens[0] === 'readyok' && !engine.ready) {
    engine.ready = true;
    $('board').dataset.ready = 'true';
    new_game();
  } else if (tokens[0] === 'bestmove') {
    const purpose = engine.purpose;
    engine.searching = false;
    engine.purpose = null;
    if (engine.next) {
      const next = engine.next;
      engine.next = null;
      start_search(next);
    } else if (purpose === 'play') {
      play_engine_move(tokens[1]);
    }
  }
}

// Starts a search for the current position, or queues it behind a stop
// when one is running (the latest request wins).
function request_search(purpose) {
  if (!engine.ready) return;
  if (engine.searching) {
    engine.next = purpose;
    send('stop');
    return;
  }
  start_search(purpose);
}

// Sends the position and the search of the purpose: a move in the engine
// time when playing, a search without end when analysing.
function start_search(purpose) {
  if (purpose === null || game.over) return;
  engine.lines = [];
  show_lines();
  engine.searching = true;
  engine.purpose = purpose;
  const lines = purpose === 'analyse' ? $('multipv').value : '1';
  send(`setoption name MultiPV value ${lines}`);
  send(`position fen ${game.start_fen}${game.moves.length ? ' moves ' + game.moves.join(' ') : ''}`);
  send(purpose === 'analyse' ? 'go infinite' : `go movetime ${$('movetime').value}`);
}

// Stops a running search and forgets a queued one; its answer is ignored.
function stop_search() {
  engine.next = null;
  if (engine.searching) {
    engine.purpose = null;
    send('stop');
  }
}

// The end of the game in words, or null while it goes on.
function game_status() {
  const position = game.position;
  if (position.isCheckmate()) return `Checkmate: ${position.turn === 'white' ? 'Black' : 'White'} wins`;
  if (position.isStalemate()) return 'Stalemate';
  if (position.isInsufficientMaterial()) return 'Draw: insufficient material';
  if (position.halfmoves >= 100) return 'Draw: fifty moves';
  return null;
}

// Writes the moves in SAN beside the board and on the board's data
// attributes (start FEN, UCI moves, whether the game is over).
function show_moves() {
  const position = position_from(game.start_fen, []);
  const words = [];
  game.moves.forEach((text, i) => {
    if (i % 2 === 0 || i === 0) words.push(`${position.fullmoves}.${position.turn === 'black' ? '..' : ''}`);
    words.push(makeSanAndPlay(position, parseUci(text)));
  });
  $('move-list').textContent = words.join(' ');
  const board = $('board');
  board.dataset.startFen = game.start_fen;
  board.dataset.moves = game.moves.join(' ');
  board.dataset.over = String(game.over);
}

// Shows the position on the board, lets the right side move, and starts the
// engine where it is its turn (or analysis).
function refresh() {
  const position = game.position;
  const ended = game_status();
  game.over = ended !== null || game.over;
  const mode = $('mode').value;
  const player_moves = mode === 'analyse' || position.turn === $('colour').value;
  const last = game.moves.length ? parseUci(game.moves[game.moves.length - 1]) : null;
  ground.set({
    fen: makeFen(position.toSetup()),
    turnColor: position.turn,
    check: position.isCheck() ? position.turn : false,
    lastMove: last ? [makeSquare(last.from), makeSquare(last.to)] : undefined,
    movable: {
      color: game.over || !player_moves ? undefined : position.turn,
      dests: chessgroundDests(position, { chess960: true }),
    },
  });
  show_moves();
  if (game.over) {
    $('status').textContent = ended || 'Game over';
    stop_search();
    return;
  }
  if (mode === 'analyse') {
    $('status').textContent = `Analysing (${position.turn} to move)`;
    request_search('analyse');
  } else if (player_moves) {
    $('status').textContent = 'Your move';
    ground.setAutoShapes([]);
  } else {
    $('status').textContent = 'Velmor is thinking…';
    request_search('play');
  }
}

// Plays the engine's answer; a move that is not legal ends the game with a
// message naming it.
function play_engine_move(text) {
  const move = parseUci(text);
  game.moves.push(text);
  if (!move || !game.position.isLegal(move)) {
    game.over = true;
    show_moves();
    $('status').textContent = `Velmor played an illegal move: ${text}`;
    return;
  }
  game.position.play(move);
  refresh();
}

// A move made on the board: a king moved two squares or onto its rook is
// castling; pawns reaching the last rank become queens.
function on_user_move(orig, dest) {
  const position = game.position;
  let move = normalizeMove(position, { from: parseSquare(orig), to: parseSquare(dest) });
  const piece = position.board.get(move.from);
  if (piece && piece.role === 'pawn' && (move.to >> 3) % 7 === 0) move = { ...move, promotion: 'queen' };
  if (!position.isLegal(move)) {
    refresh();
    return;
  }
  stop_search();
  game.moves.push(makeUci(move));
  position.play(move);
  refresh();
}

// A new game (or analysis) from the chosen start, the board turned to the
// player's colour.
function new_game() {
  stop_search();
  game.start_fen = start_fen();
  game.moves = [];
  game.position = position_from(game.start_fen, []);
  game.over = false;
  engine.lines = [];
  engine.orientation = $('colour').value;
  ground.set({ orientation: engine.orientation });
  send('ucinewgame');
  show_lines();
  refresh();
}

// Sets up the board and the controls and starts the engine worker.
function start() {
  ground = Chessground($('board'), {
    coordinates: true,
    animation: { duration: 120 },
    movable: { free: false, showDests: true, events: { after: on_user_move } },
    draggable: { showGhost: true },
    premovable: { enabled: false },
  });
  const cores = navigator.hardwareConcurrency || 1;
  for (let n = 1; n <= cores; n++) {
    const option = document.createElement('option');
    option.value = option.textContent = String(n);
    $('threads').appendChild(option);
  }
  game.position = position_from(STANDARD_FEN, []);
  show_moves();
  $('new-game').addEventListener('click', new_game);
  $('flip').addEventListener('click', () => {
    engine.orientation = engine.orientation === 'white' ? 'black' : 'white';
    ground.set({ orientation: engine.orientation });
  });
  $('mode').addEventListener('change', () => {
    stop_search();
    refresh();
  });
  $('multipv').addEventListener('change', () => {
    if ($('mode').value === 'analyse') refresh();
  });
  $('threads').addEventListener('change', () => {
    send(`setoption name Threads value ${$('threads').value}`);
    $('engine-threads').textContent = $('threads').value;
  });
  engine.worker = new Worker('dist/velmor.js');
  engine.worker.onmessage = (event) => on_engine_line(String(event.data));
  engine.worker.onerror = (event) => {
    $('status').textContent = `The engine failed to start: ${event.message}`;
  };
  send('uci');
}

start();
