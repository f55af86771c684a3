// The page: a chessground board to play against Velmor or analyse with it,
// with the game's moves to step through, positions and games in and out.
// chessops keeps the rules and writes the moves; the engine is the worker
// that the package's entry starts (threaded where the page is cross-origin
// isolated, single-threaded elsewhere), spoken to in UCI with UCI_Chess960
// set, so every castling move travels as king takes rook, the form chessops
// uses for all starts.
import { Chessground } from 'chessground';
import { Chess, normalizeMove } from 'chessops/chess';
import { chessgroundDests } from 'chessops/compat';
import { makeFen, parseFen } from 'chessops/fen';
import { ChildNode, Node, makePgn, parsePgn, startingPosition } from 'chessops/pgn';
import { makeSan, makeSanVariation, parseSan } from 'chessops/san';
import { makeSquare, makeUci, parseSquare, parseUci } from 'chessops/util';
import { startVelmor, velmorIsolated } from 'velmor';

const STANDARD_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const PROMOTION_WHITE = { queen: '♕', rook: '♖', bishop: '♗', knight: '♘' };
const PROMOTION_BLACK = { queen: '♛', rook: '♜', bishop: '♝', knight: '♞' };
const $ = (id) => document.getElementById(id);

// The game: its start, its moves and the position after each, and the ply
// shown on the board (0 is the start). Moves are UCI text, castling as
// king takes rook.
const game = {
  start_fen: STANDARD_FEN,
  chess960: false,
  moves: [],
  sans: [],
  positions: [],     // positions[i]: after the first i moves
  cursor: 0,
  headers: new Map(),  // PGN headers kept from a loaded game
};
const engine = {
  worker: null,
  ready: false,
  threaded: false,
  searching: false,
  purpose: null,     // 'play' or 'analyse' for the running search
  sent: '',          // the position line of the running search
  next: null,        // the search to start once the running one has answered
  lines: [],         // per MultiPV index: { score, wdl, depth, pv }
  lines_position: null,  // the position the lines were searched from
  orientation: 'white',
};
let ground = null;
let promotion_pending = null;  // the pawn move waiting for its piece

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

// The position of a FEN, or throws its error in words.
function position_of_fen(fen) {
  const setup = parseFen(fen.trim());
  if (setup.isErr) throw new Error(`not a FEN (${setup.error.message})`);
  const position = Chess.fromSetup(setup.value);
  if (position.isErr) throw new Error(`not a legal position (${position.error.message})`);
  return position.value;
}

// Whether castling in the position needs Chess960's rules: a right whose
// king is off the e-file or whose rook is off the corner.
function castling_is_960(position) {
  for (const rook of position.castles.castlingRights) {
    const back = rook < 8 ? 0 : 56;
    const king = position.board.kingOf(rook < 8 ? 'white' : 'black');
    if ((rook !== back && rook !== back + 7) || king !== back + 4) return true;
  }
  return false;
}

// The FEN of a position.
const fen_of = (position) => makeFen(position.toSetup());

// The part of a FEN that repetition compares: placement, side, castling
// and a capturable en-passant square.
const repetition_key = (position) => fen_of(position).split(' ').slice(0, 4).join(' ');

// Starts a new move list from a position.
function set_start(fen, chess960) {
  game.start_fen = fen;
  game.chess960 = chess960;
  game.moves = [];
  game.sans = [];
  game.positions = [position_of_fen(fen)];
  game.cursor = 0;
}

// Appends a legal move at the end of the list.
function push_move(move) {
  const position = game.positions[game.positions.length - 1].clone();
  game.sans.push(makeSan(position, move));
  game.moves.push(makeUci(move));
  position.play(move);
  game.positions.push(position);
}

// Drops the moves after `ply`.
function truncate(ply) {
  game.moves.length = ply;
  game.sans.length = ply;
  game.positions.length = ply + 1;
  if (game.cursor > ply) game.cursor = ply;
}

// The end of the game at `ply`: { text, result }, or null while it goes on.
// Mate first; a stalemate, dead material, a threefold repetition or fifty
// moves without a capture or pawn move draw.
function outcome_at(ply) {
  const position = game.positions[ply];
  if (position.isCheckmate()) {
    const winner = position.turn === 'white' ? 'Black' : 'White';
    return { text: `Checkmate: ${winner} wins`, result: winner === 'White' ? '1-0' : '0-1' };
  }
  if (position.isStalemate()) return { text: 'Draw by stalemate', result: '1/2-1/2' };
  if (position.isInsufficientMaterial()) return { text: 'Draw: insufficient material', result: '1/2-1/2' };
  const key = repetition_key(position);
  let seen = 0;
  for (let i = ply; i >= 0; i--) if (repetition_key(game.positions[i]) === key) seen++;
  if (seen >= 3) return { text: 'Draw by threefold repetition', result: '1/2-1/2' };
  if (position.halfmoves >= 100) return { text: 'Draw by the fifty-move rule', result: '1/2-1/2' };
  return null;
}

// The game's end, after its last move.
const final_outcome = () => outcome_at(game.moves.length);

// Posts one UCI line to the engine.
function send(line) {
  engine.worker.postMessage(line);
}

// Score text from White's view: pawns with two decimals, or #N for a mate.
function score_text(score, turn) {
  const sign = turn === 'white' ? 1 : -1;
  if (score.kind === 'mate') return `#${sign * score.value}`;
  const pawns = (sign * score.value) / 100;
  return (pawns > 0 ? '+' : '') + pawns.toFixed(2);
}

// White's share of the expected result, 0 to 1, for a line: from its WDL
// when the engine gave one, else from the score.
function white_share(line, turn) {
  let share;
  if (line.wdl) share = (line.wdl[0] + line.wdl[1] / 2) / 1000;
  else if (line.score.kind === 'mate') share = line.score.value > 0 ? 1 : 0;
  else share = 1 / (1 + Math.exp(-0.00368 * line.score.value));
  return turn === 'white' ? share : 1 - share;
}

// The evaluation bar and the WDL of line 1, from White's view.
function show_evaluation() {
  const line = engine.lines[0];
  const position = engine.lines_position;
  const bar = $('eval-bar');
  if (!line || !position) {
    $('eval-fill').style.height = '50%';
    $('eval-text').textContent = '';
    $('wdl').textContent = '';
    delete bar.dataset.share;
    return;
  }
  const share = white_share(line, position.turn);
  $('eval-fill').style.height = `${(share * 100).toFixed(1)}%`;
  $('eval-text').textContent = score_text(line.score, position.turn);
  bar.dataset.share = share.toFixed(3);
  if (line.wdl) {
    const [w, d, l] = position.turn === 'white' ? line.wdl : [line.wdl[2], line.wdl[1], line.wdl[0]];
    const pct = (n) => `${(n / 10).toFixed(1)}%`;
    $('wdl').textContent = `White wins ${pct(w)} · draw ${pct(d)} · Black wins ${pct(l)} (line 1, depth ${line.depth})`;
  } else {
    $('wdl').textContent = '';
  }
}

// Lists the engine's lines (score, depth, moves in SAN), draws the best
// move's arrow while analysing, and updates the evaluation.
function show_lines() {
  const list = $('lines');
  list.replaceChildren();
  const position = engine.lines_position;
  engine.lines.forEach((line) => {
    if (!line || !position) return;
    let san = '';
    try {
      san = makeSanVariation(position, line.pv.map(parseUci));
    } catch {
      san = line.pv.join(' ');
    }
    const item = document.createElement('li');
    item.textContent = `${score_text(line.score, position.turn)} (depth ${line.depth}) ${san}`;
    list.appendChild(item);
  });
  const best = engine.lines[0] && engine.lines[0].pv[0];
  const move = best && parseUci(best);
  ground.setAutoShapes(move && $('mode').value === 'analyse' && engine.purpose === 'analyse'
    ? [{ orig: makeSquare(move.from), dest: makeSquare(move.to), brush: 'blue' }]
    : []);
  show_evaluation();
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
  const wdl_at = tokens.indexOf('wdl');
  engine.lines[index] = {
    score: { kind: tokens[score_at + 1], value: Number(tokens[score_at + 2]) },
    wdl: wdl_at >= 0 ? tokens.slice(wdl_at + 1, wdl_at + 4).map(Number) : null,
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
    if (engine.searching && engine.purpose) read_info(tokens);
  } else if (tokens[0] === 'option' && line.startsWith('option name Threads ')) {
    fill_threads(Number(tokens[tokens.length - 1]));
  } else if (tokens[0] === 'uciok') {
    send('setoption name UCI_Chess960 value true');
    send('setoption name UCI_ShowWDL value true');
    send('isready');
  } else if (tokens[0] === 'readyok' && !engine.ready) {
    engine.ready = true;
    $('board').dataset.ready = 'true';
    new_game();
  } else if (tokens[0] === 'bestmove') {
    const purpose = engine.purpose;
    const sent = engine.sent;
    engine.searching = false;
    engine.purpose = null;
    if (engine.next) {
      const next = engine.next;
      engine.next = null;
      start_search(next);
    } else if (purpose === 'play' && sent === position_line(game.moves.length)) {
      play_engine_move(tokens[1]);
    }
  }
}

// The Threads choice: 1 to the smaller of the engine's maximum and the
// browser's cores.
function fill_threads(max) {
  const select = $('threads');
  select.replaceChildren();
  const cores = Math.max(1, Math.min(max, navigator.hardwareConcurrency || 1));
  for (let n = 1; n <= cores; n++) {
    const option = document.createElement('option');
    option.value = option.textContent = String(n);
    select.appendChild(option);
  }
  select.disabled = cores === 1;
}

// The "position" line for the game up to `ply`.
function position_line(ply) {
  const moves = game.moves.slice(0, ply);
  return `position fen ${game.start_fen}${moves.length ? ' moves ' + moves.join(' ') : ''}`;
}

// Starts a search for the shown position, or queues it behind a stop
// when one is running (the latest request wins).
function request_search(purpose) {
  if (!engine.ready) return;
  if (engine.searching) {
    const stopping = engine.purpose === null;
    engine.next = purpose;
    engine.purpose = null;
    if (!stopping) send('stop');
    return;
  }
  start_search(purpose);
}

// Sends the options and the position of the purpose and starts it: a move
// in the think time at the chosen strength when playing, a search without
// end at full strength when analysing.
function start_search(purpose) {
  if (purpose === null) return;
  const ply = purpose === 'play' ? game.moves.length : game.cursor;
  if (outcome_at(ply)) return;
  engine.lines = [];
  engine.lines_position = game.positions[ply];
  show_lines();
  engine.searching = true;
  engine.purpose = purpose;
  const strength = $('strength').value;
  const limited = purpose === 'play' && strength !== 'full';
  send(`setoption name MultiPV value ${purpose === 'analyse' ? $('multipv').value : '1'}`);
  send(`setoption name UCI_AnalyseMode value ${purpose === 'analyse'}`);
  send(`setoption name UCI_LimitStrength value ${limited}`);
  if (limited) send(`setoption name UCI_Elo value ${strength}`);
  engine.sent = position_line(ply);
  send(engine.sent);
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

// Whether it is the player's turn to move in Play mode.
function player_to_move() {
  const position = game.positions[game.moves.length];
  return position.turn === $('colour').value;
}

// The move list: SAN moves to click, numbered, the result after them.
function show_moves() {
  const list = $('move-list');
  list.replaceChildren();
  const start = game.positions[0];
  let number = start.fullmoves;
  game.sans.forEach((san, i) => {
    const white = game.positions[i].turn === 'white';
    if (white || i === 0) {
      const label = document.createElement('span');
      label.className = 'number';
      label.textContent = `${number}.${white ? '' : '..'}`;
      list.appendChild(label);
    }
    if (!white) number++;
    const button = document.createElement('button');
    button.textContent = san;
    button.dataset.ply = String(i + 1);
    if (i + 1 === game.cursor) button.className = 'current';
    button.addEventListener('click', () => go_to(i + 1));
    list.appendChild(button);
  });
  const outcome = final_outcome();
  if (outcome) {
    const result = document.createElement('span');
    result.className = 'result';
    result.textContent = outcome.result;
    list.appendChild(result);
  }
  const current = list.querySelector('.current');
  if (current) current.scrollIntoView({ block: 'nearest' });
}

// The board's data for scripts and tests: start FEN, moves, shown ply and
// FEN, whether and how the game ended.
function show_data() {
  const board = $('board');
  const outcome = final_outcome();
  board.dataset.startFen = game.start_fen;
  board.dataset.moves = game.moves.join(' ');
  board.dataset.ply = String(game.cursor);
  board.dataset.fen = fen_of(game.positions[game.cursor]);
  board.dataset.chess960 = String(game.chess960);
  board.dataset.over = String(outcome !== null);
  board.dataset.result = outcome ? outcome.result : '*';
}

// Shows the position at the cursor on the board, lets the right side move,
// and starts the engine where it is its turn (or analysis).
function refresh() {
  const mode = $('mode').value;
  const at_end = game.cursor === game.moves.length;
  const position = game.positions[game.cursor];
  const outcome = outcome_at(game.cursor);
  const player_turn = mode === 'play' && player_to_move();
  const movable = !outcome && (mode === 'analyse' || (at_end && player_turn));
  const last = game.cursor ? parseUci(game.moves[game.cursor - 1]) : null;
  const layout = document.body.className;
  document.body.className = `mode-${mode}${player_turn ? ' player-turn' : ''}` +
    ($('show-thoughts').checked ? ' show-thoughts' : '');
  // The evaluation bar comes and goes with the mode and moves the board,
  // which chessground only notices when the window scrolls or resizes: it
  // is told to measure its squares anew.
  if (layout.split(' ')[0] !== `mode-${mode}`) ground.state.dom.bounds.clear();
  hide_promotion();
  ground.set({
    fen: fen_of(position),
    turnColor: position.turn,
    check: position.isCheck() ? position.turn : false,
    lastMove: last ? [makeSquare(last.from), makeSquare(last.to)] : undefined,
    movable: {
      color: movable ? position.turn : undefined,
      dests: movable ? chessgroundDests(position, { chess960: game.chess960 }) : new Map(),
    },
  });
  show_moves();
  show_data();
  $('take-back').disabled = mode !== 'play' || !game.moves.some((_, i) => game.positions[i].turn === $('colour').value);
  const final = final_outcome();
  if (final && (at_end || mode === 'play')) {
    $('status').textContent = `${final.text} (${final.result})`;
    stop_search();
    return;
  }
  if (mode === 'analyse') {
    $('status').textContent = outcome
      ? `${outcome.text} (${outcome.result})`
      : `Analysing: ${position.turn === 'white' ? 'White' : 'Black'} to move (move ${game.cursor} of ${game.moves.length})`;
    if (outcome) stop_search();
    else request_search('analyse');
  } else if (player_turn) {
    $('status').textContent = at_end ? 'Your move' : `Viewing move ${game.cursor} of ${game.moves.length}`;
    if (engine.purpose !== 'play') stop_search();
    show_lines();
  } else {
    $('status').textContent = 'Velmor is thinking…';
    if (engine.purpose !== 'play' || engine.sent !== position_line(game.moves.length)) request_search('play');
  }
}

// Shows the position after `ply` moves.
function go_to(ply) {
  game.cursor = Math.max(0, Math.min(game.moves.length, ply));
  refresh();
}

// Plays the engine's answer; a move that is not legal is not played, and
// the status names it.
function play_engine_move(text) {
  const move = parseUci(text);
  const position = game.positions[game.moves.length];
  if (!move || !position.isLegal(move)) {
    $('status').textContent = `Velmor played an illegal move: ${text}`;
    return;
  }
  push_move(move);
  game.cursor = game.moves.length;
  refresh();
}

// Plays the player's move at the cursor; in Analyse mode the moves after
// the cursor give way to it.
function play_user_move(move) {
  const position = game.positions[game.cursor];
  if (!position.isLegal(move)) {
    refresh();
    return;
  }
  stop_search();
  truncate(game.cursor);
  push_move(move);
  game.cursor = game.moves.length;
  refresh();
}

// A move made on the board: a king moved two squares (standard chess) or
// onto its rook is castling; a pawn reaching the last rank asks which
// piece it becomes.
function on_board_move(orig, dest) {
  const position = game.positions[game.cursor];
  const move = normalizeMove(position, { from: parseSquare(orig), to: parseSquare(dest) });
  const piece = position.board.get(move.from);
  if (piece && piece.role === 'pawn' && (move.to >> 3) % 7 === 0) {
    promotion_pending = move;
    const glyphs = piece.color === 'white' ? PROMOTION_WHITE : PROMOTION_BLACK;
    for (const button of document.querySelectorAll('#promotion button[data-role]'))
      button.textContent = glyphs[button.dataset.role];
    $('promotion').hidden = false;
    return;
  }
  play_user_move(move);
}

function hide_promotion() {
  promotion_pending = null;
  $('promotion').hidden = true;
}

// The piece chosen for a pending promotion.
function on_promotion_choice(role) {
  const move = promotion_pending;
  hide_promotion();
  if (move) play_user_move({ ...move, promotion: role });
}

// Take-back in Play mode: back to the player's turn before their last move.
function take_back() {
  if ($('mode').value !== 'play') return;
  const colour = $('colour').value;
  let ply = game.moves.length;
  while (ply > 0 && game.positions[ply - 1].turn !== colour) ply--;
  if (ply === 0) return;
  stop_search();
  truncate(ply - 1);
  game.cursor = game.moves.length;
  refresh();
}

// A new game (or analysis) from the chosen start, the board turned to the
// player's colour.
function new_game() {
  stop_search();
  set_start(start_fen(), $('variant').value === 'chess960');
  game.headers = new Map();
  engine.lines = [];
  engine.orientation = $('colour').value;
  ground.set({ orientation: engine.orientation });
  send('ucinewgame');
  show_lines();
  refresh();
}

// Starts from the FEN typed in; Chess960 castling when the Start choice is
// Chess960 or the castling rights need it.
function set_fen() {
  const text = $('fen-input').value;
  let position;
  try {
    position = position_of_fen(text);
  } catch (error) {
    $('status').textContent = `FEN refused: ${error.message}`;
    return;
  }
  stop_search();
  set_start(fen_of(position), $('variant').value === 'chess960' || castling_is_960(position));
  game.headers = new Map();
  send('ucinewgame');
  refresh();
}

// Loads the first game of the PGN typed in, shown from its start to step
// through; Chess960 from its Variant header or its castling rights.
function load_pgn() {
  const games = parsePgn($('pgn-input').value);
  if (!games.length) {
    $('status').textContent = 'PGN refused: no game in it';
    return;
  }
  const parsed = games[0];
  const start = startingPosition(parsed.headers);
  if (start.isErr) {
    $('status').textContent = `PGN refused: ${start.error.message}`;
    return;
  }
  const position = start.value;
  const variant = parsed.headers.get('Variant') || '';
  stop_search();
  set_start(fen_of(position), /960|fischer/i.test(variant) || castling_is_960(position));
  let count = 0;
  for (const node of parsed.moves.mainline()) {
    const move = parseSan(game.positions[game.moves.length], node.san);
    if (!move) {
      $('status').textContent = `PGN: move ${count + 1} (${node.san}) is not legal; the moves before it are kept`;
      break;
    }
    push_move(move);
    count++;
  }
  game.headers = parsed.headers;
  game.cursor = 0;
  send('ucinewgame');
  refresh();
}

// The game as PGN: the loaded headers or the page's own, the start when
// it is not the standard one, every move and the result.
function game_pgn() {
  const headers = new Map();
  const today = new Date();
  const date = `${today.getFullYear()}.${String(today.getMonth() + 1).padStart(2, '0')}.${String(today.getDate()).padStart(2, '0')}`;
  const play = $('mode').value === 'play';
  const strength = $('strength').value === 'full' ? 'Velmor' : `Velmor (Elo ${$('strength').value})`;
  const you_white = $('colour').value === 'white';
  headers.set('Event', play ? 'Game against Velmor' : 'Analysis with Velmor');
  headers.set('Site', location.host || 'Velmor page');
  headers.set('Date', date);
  headers.set('Round', '-');
  headers.set('White', play ? (you_white ? 'You' : strength) : '?');
  headers.set('Black', play ? (you_white ? strength : 'You') : '?');
  for (const [key, value] of game.headers) if (!['FEN', 'SetUp', 'Variant', 'Result'].includes(key)) headers.set(key, value);
  const outcome = final_outcome();
  headers.set('Result', outcome ? outcome.result : game.headers.get('Result') || '*');
  if (game.chess960) headers.set('Variant', 'Chess960');
  if (game.start_fen !== STANDARD_FEN) {
    headers.set('SetUp', '1');
    headers.set('FEN', game.start_fen);
  }
  const root = new Node();
  let parent = root;
  for (const san of game.sans) {
    const child = new ChildNode({ san });
    parent.children.push(child);
    parent = child;
  }
  return makePgn({ headers, moves: root });
}

// Copies text to the clipboard and shows it in the export box (from which
// it can be copied by hand where the clipboard is not allowed).
async function copy_out(text, what) {
  $('export').value = text;
  try {
    await navigator.clipboard.writeText(text);
    $('status').textContent = `${what} copied`;
  } catch {
    $('status').textContent = `${what} is in the box below (the clipboard is not available)`;
  }
}

// Arrow keys step through the moves (Home/Up and End/Down to either end),
// except while typing.
function on_key(event) {
  const target = event.target;
  if (target && ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName)) return;
  if (event.key === 'Escape' && promotion_pending) {
    refresh();
    return;
  }
  const steps = { ArrowLeft: -1, ArrowRight: 1, Home: -Infinity, ArrowUp: -Infinity, End: Infinity, ArrowDown: Infinity };
  if (!(event.key in steps)) return;
  event.preventDefault();
  const step = steps[event.key];
  go_to(step === -Infinity ? 0 : step === Infinity ? game.moves.length : game.cursor + step);
}

// Sets up the board and the controls and starts the engine worker.
function start() {
  ground = Chessground($('board'), {
    coordinates: true,
    animation: { duration: 120 },
    movable: { free: false, showDests: true, rookCastle: true, events: { after: on_board_move } },
    draggable: { showGhost: true },
    premovable: { enabled: false },
  });
  set_start(STANDARD_FEN, false);
  show_moves();
  show_data();
  $('new-game').addEventListener('click', new_game);
  $('flip').addEventListener('click', () => {
    engine.orientation = engine.orientation === 'white' ? 'black' : 'white';
    ground.set({ orientation: engine.orientation });
  });
  $('first').addEventListener('click', () => go_to(0));
  $('back').addEventListener('click', () => go_to(game.cursor - 1));
  $('forward').addEventListener('click', () => go_to(game.cursor + 1));
  $('last').addEventListener('click', () => go_to(game.moves.length));
  $('take-back').addEventListener('click', take_back);
  $('set-fen').addEventListener('click', set_fen);
  $('load-pgn').addEventListener('click', load_pgn);
  $('copy-fen').addEventListener('click', () => copy_out(fen_of(game.positions[game.cursor]), 'FEN'));
  $('copy-pgn').addEventListener('click', () => copy_out(game_pgn(), 'PGN'));
  for (const button of document.querySelectorAll('#promotion button[data-role]'))
    button.addEventListener('click', () => on_promotion_choice(button.dataset.role));
  $('promotion-cancel').addEventListener('click', refresh);
  document.addEventListener('keydown', on_key);
  $('mode').addEventListener('change', () => {
    stop_search();
    refresh();
  });
  $('colour').addEventListener('change', () => {
    engine.orientation = $('colour').value;
    ground.set({ orientation: engine.orientation });
    refresh();
  });
  $('show-thoughts').addEventListener('change', refresh);
  $('multipv').addEventListener('change', () => {
    if ($('mode').value === 'analyse') {
      stop_search();
      refresh();
    }
  });
  $('threads').addEventListener('change', () => {
    send(`setoption name Threads value ${$('threads').value}`);
    $('engine-threads').textContent = $('threads').value;
  });
  engine.threaded = velmorIsolated();
  $('engine-build').textContent = engine.threaded ? 'threaded build' : 'single-threaded build';
  engine.worker = startVelmor({ base: new URL('dist/', location.href) });
  engine.worker.onmessage = (event) => on_engine_line(String(event.data));
  engine.worker.onerror = (event) => {
    $('status').textContent = `The engine failed to start: ${event.message}`;
  };
  send('uci');
}

start();
