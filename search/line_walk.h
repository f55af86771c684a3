// Reported lines completed from the transposition table. A searched line
// stops where a node was answered by the table (or where the search ended
// it); the table's own moves carry it on from there, as far as they are
// legal and the game goes on.
#pragma once

#include "core/movegen.h"
#include "core/position.h"

// The walk makes a line no longer than this; a searched part may be longer.
constexpr int WALK_LIMIT = 64;

// How a walked line ends.
constexpr int LINE_OPEN = 0;     // the table has no further legal move, or WALK_LIMIT is reached
constexpr int LINE_DRAWN = 1;    // stalemate, the fifty-move rule, a third occurrence, or no
                                 // material to mate with
constexpr int LINE_REPEATS = 2;  // a position already on the line, the root included
constexpr int LINE_MATED = 3;    // checkmate

// Checks `line` (moves from `position`, ended by 0, room for MAX_PLY) move by
// move and cuts it at the first move that is not legal. Then, while the game
// at its end goes on, the position there is not one already on the line and
// the line is shorter than WALK_LIMIT, it appends the move of the table's
// entry for that position, when there is one and it is legal, else the move
// an earlier walked line made from that position (the line memory below),
// when it is legal. Reads the table only and counts nothing, so the search
// it follows is not changed. Afterwards the line memory holds the line's
// positions with their moves. `scratch` has room for MAX_MOVES entries; the
// position is as it was afterwards, and the line stays within MAX_PLY - 1
// moves. Returns how the line ends (LINE_OPEN ... LINE_MATED).
int walk_line(Position& position, Move* line, MoveEntry* scratch);

// The same walk inside the search, where a node is answered by an exact
// entry: `line` holds the entry's move, the walk is at most `room` moves and
// reads only the table (not the line memory, which belongs to the reporting
// thread). The line is completed while the entries that answered are fresh;
// by the time the iteration is reported, other threads may have replaced them.
void walk_table_line(Position& position, Move* line, int room, MoveEntry* scratch);

// The line memory: for positions of recently walked lines, the move the line
// made there. Table entries of a line are replaced by later searches, the
// shallow ones first, while its deep entries stay and answer nodes of
// another search (a GUI stepping back through a game meets them at every
// move); the memory carries such a line on where the table has lost it.
// One program-wide table, used by the thread that reports; "Clear Hash"
// empties it.
void line_memory_clear();

// Whether `move` is legal in the position; `scratch` as above.
bool is_legal_move(Position& position, Move move, MoveEntry* scratch);
