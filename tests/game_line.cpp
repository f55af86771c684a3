/*
 * Builds a repeatable legal game from the start position and writes it as a UCI "position"
 * command. Each ply picks a pseudo-random move, preferring one that leaves the opponent a reply,
 * so that the game does not end early.
 */
#include "game_line.h"

#include "core/makemove.h"
#include "core/movegen.h"

namespace {

int legal_move_count(Position& position, MoveEntry* buffer) {
  MoveList list;
  init_move_list(list, buffer, position);
  generate_all(list);
  return (int)move_count(list);
}

}  // namespace

std::string coordinate_text(Move move, const Position& position) {
  Square from, to;
  if (is_castling(move)) {
    const Color color = castling_color(move);
    from = position.castle_squares[color][2];
    to = CASTLE_KING_TO[color][castling_kind(move)];
  } else {
    from = move_from(move);
    to = move_to(move);
  }
  std::string text = std::string(SQUARE_NAMES[from]) + SQUARE_NAMES[to];
  // The leading space fills index 0, the value for no promotion; index 2 gives "n".
  if (!is_castling(move) && move_promotion(move)) text += " pnbrqk"[move_promotion(move)];
  return text;
}

std::vector<std::string> legal_game_line(int plies, Position& position) {
  static MoveEntry moves[MAX_MOVES];
  // Kept apart from `moves`, which is still being walked while the replies are generated.
  static MoveEntry replies[MAX_MOVES];
  set_start_position(position);
  std::vector<std::string> line;
  uint64_t seed = 0x9e3779b97f4a7c15ull;
  for (int ply = 0; ply < plies; ply++) {
    if (position.undo_count > UNDO_DEPTH - 8) drop_old_undo_records(position, UNDO_DEPTH / 2);
    MoveList list;
    init_move_list(list, moves, position);
    generate_all(list);
    const int count = (int)move_count(list);
    if (count == 0) break;
    // Wraps modulo 2^64 from a fixed seed, so equal `plies` give equal lines.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const int first = (int)((seed >> 33) % (uint64_t)count);
    Move chosen = moves[first].move;
    for (int i = 0; i < count; i++) {
      // Wraps round the list: with 20 moves and first 18, it tries 18, 19, 0, 1.
      const Move move = moves[(first + i) % count].move;
      make_move(position, move);
      const bool has_reply = legal_move_count(position, replies) > 0;
      unmake_move(position);
      if (has_reply) {
        chosen = move;
        break;
      }
    }
    // Written before the move is made, as castling text reads the position's castle squares.
    line.push_back(coordinate_text(chosen, position));
    make_move(position, chosen);
  }
  return line;
}

std::string position_line(const std::vector<std::string>& moves) {
  std::string text = "position startpos moves";
  for (const std::string& m : moves) text += " " + m;
  return text + "\n";
}
