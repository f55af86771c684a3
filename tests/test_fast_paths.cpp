// Shortcuts taken for speed give exactly what the full computations give:
// the losing-exchange test against the exchange value, and the picker told
// to skip a dropped stretch against the picker that scans it.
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

}  // namespace
