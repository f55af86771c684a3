// Shortcuts taken for speed give exactly what the full computations give:
// the losing-exchange tests against the exchange value, the picker told to
// skip a dropped stretch against the picker that scans it, and the
// quiescence search's generators against the full generator.
#include <gtest/gtest.h>

#include "support.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/movegen.h"
#include "core/position.h"
#include "core/see.h"
#include "search/ordering.h"

namespace {

// Every legal move of the position and of each position one move later.
template <typename Check>
void for_moves_two_plies_deep(Position& p, Check check) {
  MoveEntry buffer[2 * MAX_MOVES];
  MoveList list;
  init_move_list(list, buffer, p);
  generate_all(list);
  for (const MoveEntry* it = list.begin; it != list.end; ++it) {
    check(it->move);
    make_move(p, it->move);
    MoveList replies;
    init_move_list(replies, buffer + MAX_MOVES, p);
    generate_all(replies);
    for (const MoveEntry* r = replies.begin; r != replies.end; ++r) check(r->move);
    unmake_move(p);
  }
}

TEST(FastPaths, LosingExchangeTestAgreesWithTheExchangeValue) {
  const std::vector<std::string> fens = suite_fens();
  ASSERT_GE(fens.size(), 40u);
  std::unique_ptr<Position> p(new Position());
  long shortcuts = 0;
  long moves = 0;
  for (const std::string& fen : fens) {
    int stop = 0;
    ASSERT_EQ(read_fen(*p, fen.c_str(), &stop), 1) << fen;
    for_moves_two_plies_deep(*p, [&](Move m) {
      if (is_castling(m)) return;
      moves += 1;
      const bool loses = see(m, *p) < 0;
      ASSERT_EQ(see_loses(m, *p), loses) << fen << " move " << m;
      ASSERT_EQ(see_below_zero(m, *p), loses) << fen << " move " << m;
      const Square t = move_to(m);
      const Color us = p->side_to_move;
      if (loses && (pawn_attacks[t][us] & p->pieces[us ^ 1][PAWN])) shortcuts += 1;
    });
  }
  // The suite exercises the pawn-guarded shortcut, not only the full exchange.
  EXPECT_GT(shortcuts, 100);
  EXPECT_GT(moves, 10000);
}

// Lists with a dropped stretch in front and more dropped entries after it,
// scores drawn from a narrow range so that ties are common, and both picker
// modes.
TEST(FastPaths, PickerSkippingADroppedStretchHandsOutTheSameMoves) {
  uint64_t seed = 0x9e3779b97f4a7c15ull;
  auto next = [&seed](uint32_t bound) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return (uint32_t)(seed % bound);
  };
  std::unique_ptr<Position> position(new Position());
  for (int round = 0; round < 2000; ++round) {
    const uint32_t dropped = next(12);
    const uint32_t rest = 1 + next(20);
    const uint32_t total = dropped + rest;
    MoveEntry a[64];
    MoveEntry b[64];
    for (uint32_t i = 0; i < total; ++i) {
      const bool excluded = i < dropped || next(4) == 0;
      a[i].move = excluded ? 0 : 100 + i;
      a[i].score = excluded ? SCORE_EXCLUDED : (int32_t)next(5) - 2;
      b[i] = a[i];
    }
    MoveList with_skip;
    MoveList without;
    init_move_list(with_skip, a, *position);
    init_move_list(without, b, *position);
    with_skip.end = a + total;
    without.end = b + total;
    with_skip.total = without.total = total;
    with_skip.select_limit = without.select_limit = round % 3 == 0 ? total : next(total + 1);
    for (;;) {
      const Move x = pick_next_move(with_skip, a + dropped);
      const Move y = pick_next_move(without);
      ASSERT_EQ(x, y) << "round " << round << ", pick " << without.picked;
      ASSERT_EQ(with_skip.picked, without.picked);
      if (!y) break;
    }
  }
}

// The quiescence generators against the full one, out of check: the
// captures are generate_moves' list up to its first quiet move, and the
// pushes are generate_quiets' leading pawn moves, every word but a queen
// promotion written as an excluded entry, and their count is returned.
void expect_quiescence_lists_match(Position& p, const std::string& where) {
  if (p.in_check) return;
  const Color us = p.side_to_move;
  MoveEntry full[MAX_MOVES];
  MoveEntry quiets[MAX_MOVES];
  MoveEntry part[MAX_MOVES];
  MoveList all_list, quiet_list, part_list;
  init_move_list(all_list, full, p);
  init_move_list(quiet_list, quiets, p);
  init_move_list(part_list, part, p);
  all_list.pinned = quiet_list.pinned = part_list.pinned = pinned_pieces(us, p.king_square[us], p);
  generate_moves(all_list);
  generate_quiets(quiet_list);
  generate_captures(part_list);
  const long captures = part_list.end - part_list.begin;
  ASSERT_EQ(captures + (quiet_list.end - quiet_list.begin), all_list.end - all_list.begin) << where;
  for (long i = 0; i < captures; ++i) ASSERT_EQ(part[i].move, full[i].move) << where << " capture " << i;

  init_move_list(part_list, part, p);
  part_list.pinned = quiet_list.pinned;
  const int queens = generate_quiescence_pushes(part_list);
  long pushes = 0;
  while (quiets + pushes != quiet_list.end && move_piece(quiets[pushes].move) == PAWN) pushes += 1;
  ASSERT_EQ(part_list.end - part_list.begin, pushes) << where;
  int queens_seen = 0;
  for (long i = 0; i < pushes; ++i) {
    const Move m = quiets[i].move;
    const Move kept = move_promotion(m) == QUEEN ? m : 0;
    queens_seen += kept != 0;
    ASSERT_EQ(part[i].move, kept) << where << " push " << i;
    if (!kept) {
      ASSERT_EQ(part[i].score, SCORE_EXCLUDED) << where << " push " << i;
    }
  }
  ASSERT_EQ(queens, queens_seen) << where;
}

// The suite's positions and those one and two moves later, with positions
// full of promotions for both colours (one promoting pawn pinned along the
// rank, pushes blocked and free, double pushes beside enemy pawns).
TEST(FastPaths, QuiescenceGeneratorsGiveTheFullGeneratorsMoves) {
  std::vector<std::string> fens = suite_fens();
  ASSERT_GE(fens.size(), 40u);
  fens.push_back("r3k3/1P4P1/8/8/8/8/1p4p1/R3K3 w Qq - 0 1");
  fens.push_back("r3k3/1P4P1/8/8/8/8/1p4p1/R3K3 b Qq - 0 1");
  fens.push_back("8/K3P2r/8/8/8/8/3p4/4k3 w - - 0 1");
  fens.push_back("1n2k3/PPP2p2/8/3pP3/8/8/ppp5/1N5K b - - 0 1");
  fens.push_back("1n2k3/PPP5/8/8/5p2/8/ppp3P1/1N5K w - - 0 1");
  std::unique_ptr<Position> p(new Position());
  long positions = 0;
  for (const std::string& fen : fens) {
    int stop = 0;
    ASSERT_EQ(read_fen(*p, fen.c_str(), &stop), 1) << fen;
    MoveEntry buffer[2 * MAX_MOVES];
    MoveList list;
    init_move_list(list, buffer, *p);
    generate_all(list);
    expect_quiescence_lists_match(*p, fen);
    for (const MoveEntry* it = list.begin; it != list.end; ++it) {
      make_move(*p, it->move);
      expect_quiescence_lists_match(*p, fen);
      MoveList replies;
      init_move_list(replies, buffer + MAX_MOVES, *p);
      generate_all(replies);
      for (const MoveEntry* r = replies.begin; r != replies.end; ++r) {
        make_move(*p, r->move);
        expect_quiescence_lists_match(*p, fen);
        unmake_move(*p);
        positions += 1;
      }
      unmake_move(*p);
    }
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(positions, 30000);
}

}  // namespace
