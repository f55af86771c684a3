// Verification runs: every position of the tree in which the side to move is
// in check, with its evasions; every double push beside an enemy pawn, with
// the en-passant verdict of its EP_CHANCE bit.
#include "tools/verify.h"

#include "core/makemove.h"
#include "core/move_text.h"
#include "tools/board.h"
#include "tools/perft.h"

VerifyCounts verify_counts;

void clear_verify_counts() { verify_counts = VerifyCounts{0, 0, 0, false}; }

namespace {

const char ESCAPE_RULE[] = "\n================================================\n";

// The list of `ply` on its place in the shared buffer chain, generated.
MoveList& generate_ply(int ply, Position& position) {
  MoveList& list = perft_plies[ply].list;
  MoveEntry* buffer = ply == 0 ? perft_moves : perft_plies[ply - 1].list.end;
  init_move_list(list, buffer, position);
  generate_all(list);
  return list;
}

// Depths the ply records cannot hold are refused at the root like an
// unreadable FEN; deeper calls never go past the last record.
bool depth_refused(int depth, int ply) {
  if (ply == 0 && depth > PERFT_MAX_PLY) {
    fputs("ERROR\n", stdout);
    verify_counts.refused = true;
    return true;
  }
  if (ply >= PERFT_MAX_PLY) return true;
  verify_counts.examined += 1;
  return false;
}

}  // namespace

void check_escapes(int depth, int ply, Position& position, FILE* file) {
  if (depth_refused(depth, ply)) return;
  MoveList& list = generate_ply(ply, position);
  const int notation = position.castle_notation;
  if (position.in_check) {
    verify_counts.written += 1;
    print_board(file, position);
    for (const MoveEntry* e = list.begin; e != list.end; ++e) {
      fputs("   ", file);
      print_move(file, e->move, position, notation);
      fputs("\n", file);
    }
    fputs(ESCAPE_RULE, file);
  }
  if (depth > 1) {
    for (const MoveEntry* e = list.begin; e != list.end; ++e) {
      make_move(position, e->move);
      check_escapes(depth - 1, ply + 1, position, file);
      unmake_move(position);
    }
  }
}

void check_ep_flags(int depth, int ply, Position& position, FILE* file) {
  if (depth_refused(depth, ply)) return;
  const Color side = position.side_to_move;
  MoveList& list = generate_ply(ply, position);
  const int notation = position.castle_notation;
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    const Move m = e->move;
    const Square from = move_from(m);
    const Square to = move_to(m);
    const bool double_push = !is_castling(m) && move_piece(m) == PAWN &&
                             (side == WHITE ? to - from == 16 : from - to == 16);
    if (double_push &&
        (pawn_attacks[to + pawn_behind[side]][side] & position.pieces[side ^ 1][PAWN])) {
      verify_counts.written += 1;
      verify_counts.possible += (m & EP_CHANCE) != 0;
      print_board(file, position);
      fputs("\n ", file);
      print_move(file, m, position, notation);
      fprintf(file, " %s\n", (m & EP_CHANCE) ? "ep possible" : "ep impossible");
    }
    if (depth > 1) {
      make_move(position, m);
      check_ep_flags(depth - 1, ply + 1, position, file);
      unmake_move(position);
    }
  }
}
