#!/usr/bin/env node
// Checks the lines a GUI was shown, from the engine's own record of the
// dialogue: the file named by the "Debug Log File" option (lines read marked
// ">> ", lines written "<< "). Every position the GUI sent is followed; for
// each search (from "go" to "bestmove") every "info ... pv" line must be
// legal move by move from the position of that search, and so must the
// bestmove and its ponder move. A line counts short when its score is exact,
// not a mate, and it has fewer moves than min(depth / 2, 6), its depth being
// the line's own.
//
//     node log_lines.mjs [--max-short 5] [--show] LOG...
//
// Printed per log: the searches, the positions refused (with the engine's
// "info string ERROR:" line), every other "info string" line, the lines
// checked, the illegal and short ones. Exit status 1 when a line or move is
// illegal, a search has no bestmove before the next "go" (or before the
// log's end when "stop" was the last command), the engine takes a position
// that does not read here, or the short lines are above --max-short percent.
// A position the engine refuses leaves its previous one, as in the engine.
// A log still being written (the GUI analysing) ends in a running search:
// that is said, not counted as a fault.
import { readFileSync } from 'node:fs';

import { START_FEN, legalMove, playLine, positionFromFen } from './common.mjs';

// Reads the command line; exits with a usage line when it makes no sense.
function parseArgs(argv) {
  const options = { logs: [], maxShort: 5, show: false };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--max-short') options.maxShort = Number(argv[++i]);
    else if (argv[i] === '--show') options.show = true;
    else options.logs.push(argv[i]);
  }
  if (!options.logs.length || !Number.isFinite(options.maxShort)) {
    console.error('usage: node log_lines.mjs [--max-short 5] [--show] LOG...');
    process.exit(2);
  }
  return options;
}

// The position a "position ..." command sets, or null when its FEN does not
// read or one of its moves is not legal.
function positionOf(words, chess960) {
  const at = words.indexOf('moves');
  const setup = at < 0 ? words.slice(1) : words.slice(1, at);
  const moves = at < 0 ? [] : words.slice(at + 1);
  let start;
  try {
    if (setup[0] === 'startpos') start = positionFromFen(START_FEN);
    else if (setup[0] === 'fen') start = positionFromFen(setup.slice(1).join(' '));
    else return null;
  } catch {
    return null;
  }
  return playLine(start, moves, chess960);
}

// The pv line's parts, or null for an info line without a pv.
function pvLine(text) {
  const words = text.split(' ');
  const at = words.indexOf('pv');
  if (words[0] !== 'info' || at < 0) return null;
  const scoreAt = words.indexOf('score');
  const depthAt = words.indexOf('depth');
  return {
    depth: depthAt < 0 ? 0 : Number(words[depthAt + 1]),
    mate: scoreAt >= 0 && words[scoreAt + 1] === 'mate',
    bound: words.includes('lowerbound') || words.includes('upperbound'),
    moves: words.slice(at + 1),
  };
}

function checkLog(path, options) {
  const tally = {
    searches: 0, lines: 0, short: 0, illegal: 0, refused: [], strings: [], faults: [],
  };
  let chess960 = false;
  let current = positionFromFen(START_FEN);
  let pending = null; // the position a command just set, until the engine refuses or not
  let search = null; // the position being searched, from "go" to "bestmove"
  let lastSent = '';
  const fault = (text) => tally.faults.push(text);
  const settle = () => {
    if (pending && !pending.refused) {
      if (!pending.position) fault(`taken by the engine, unreadable here: ${pending.command}`);
      else current = pending.position;
    }
    pending = null;
  };

  for (const raw of readFileSync(path, 'utf8').split('\n')) {
    const line = raw.replace(/\r$/, '');
    if (line.startsWith('>> ')) {
      const command = line.slice(3).trim();
      const words = command.split(/\s+/);
      settle();
      lastSent = words[0];
      if (words[0] === 'setoption' && /^setoption name uci_chess960 value /i.test(command)) {
        chess960 = /value true$/i.test(command);
      } else if (words[0] === 'position') {
        pending = { command, position: positionOf(words, chess960), refused: false };
      } else if (words[0] === 'go') {
        if (search) fault(`"go" while a search was running (no bestmove before it)`);
        search = { position: current, command };
        tally.searches++;
      }
    } else if (line.startsWith('<< ')) {
      const text = line.slice(3);
      if (text.startsWith('info string ')) {
        if (pending && text.startsWith('info string ERROR:')) {
          pending.refused = true;
          tally.refused.push(`${pending.command}\n      ${text}`);
        } else {
          tally.strings.push(text);
        }
        continue;
      }
      if (!search) continue;
      if (text.startsWith('bestmove ')) {
        const [, best, , ponder] = text.split(' ');
        const after = best === '0000' ? search.position : playLine(search.position, [best], chess960);
        if (!after) fault(`illegal bestmove ${best} after ${search.command}`);
        else if (ponder && !legalMove(after, ponder, chess960)) fault(`illegal ponder move: ${text}`);
        search = null;
        continue;
      }
      const pv = pvLine(text);
      if (!pv) continue;
      tally.lines++;
      if (!playLine(search.position, pv.moves, chess960)) {
        tally.illegal++;
        fault(`illegal line: ${text}`);
        continue;
      }
      const short = !pv.mate && !pv.bound && pv.moves.length < Math.min(Math.floor(pv.depth / 2), 6);
      if (short) {
        tally.short++;
        if (options.show) console.log(`  short: ${text}`);
      }
    }
  }
  settle();
  if (search && lastSent === 'stop') fault(`no bestmove after the last "stop" (${search.command})`);
  tally.running = !!search && lastSent !== 'quit';
  return tally;
}

const options = parseArgs(process.argv.slice(2));
let status = 0;
for (const path of options.logs) {
  const t = checkLog(path, options);
  const share = t.lines ? (100 * t.short) / t.lines : 0;
  console.log(`${path}: ${t.searches} searches, ${t.lines} lines, ${t.illegal} illegal, ` +
    `${t.short} short (${share.toFixed(1)}%), ${t.refused.length} positions refused`);
  for (const r of t.refused) console.log(`  refused: ${r}`);
  for (const s of [...new Set(t.strings)]) console.log(`  ${s}`);
  if (t.running) console.log('  (a search was still running at the end of the log)');
  for (const f of t.faults) console.log(`  FAULT: ${f}`);
  if (t.faults.length || share > options.maxShort) status = 1;
}
process.exit(status);
