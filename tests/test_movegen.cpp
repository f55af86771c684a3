// Attack tables, keys, make/unmake and the move generator's rules and order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support.h"
#include "core/bitboard.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/movegen.h"
#include "core/position.h"

namespace {

Bitboard bits(std::initializer_list<Square> squares) {
  Bitboard b = 0;
  for (Square s : squares) b |= square_bit(s);
  return b;
}

enum : Square { A1 = 0, B1, C1, D1, E1, F1, G1, H1, A2 = 8, E2 = 12, E3 = 20, E8 = 60, H4 = 31, A5 = 32, F3 = 21 };

Position& load(const char* fen) {
  static Position p;
  int stop = 0;
  EXPECT_EQ(read_fen(p, fen, &stop), 1) << fen;
  return p;
}

bool has_move(const std::vector<Move>& moves, Move m) {
  for (Move x : moves)
    if (x == m) return true;
  return false;
}

Move find_move(const std::vector<Move>& moves, Square from, Square to) {
  for (Move x : moves)
    if (x > 8 && move_from(x) == from && move_to(x) == to) return x;
  return 0;
}

void expect_derived_values_fresh(const Position& p) {
  EXPECT_EQ(p.key, compute_key(p));
  EXPECT_EQ(p.pawn_key, compute_pawn_key(p));
  for (Color c = 0; c < 2; c++) {
    EXPECT_EQ(p.material[c], compute_material(p, c));
    EXPECT_EQ(p.pst_sum[c], compute_pst_sum(p, c));
  }
  EXPECT_EQ(p.in_check, attackers_of(p.side_to_move ^ 1, p.king_square[p.side_to_move], p) != 0);
  EXPECT_EQ(p.occupied, p.pieces[0][0] | p.pieces[1][0]);
  for (Square s = 0; s < 64; s++) {
    int type = 0;
    for (Color c = 0; c < 2; c++)
      for (int t = 1; t <= 6; t++)
        if (p.pieces[c][t] & square_bit(s)) type = t;
    EXPECT_EQ(p.board[s], type) << "square " << s;
  }
}

}  // namespace

TEST(AttackTables, LineAttacksAndStepTables) {
  EXPECT_EQ(line_attacks(A1, LINE_RANK, bits({A1})), bits({B1, C1, D1, E1, F1, G1, H1}));
  EXPECT_EQ(line_attacks(A1, LINE_RANK, bits({A1, D1})), bits({B1, C1, D1}));
  EXPECT_EQ(line_attacks(B1, LINE_ANTI, ~0ull), bits({A2}));
  EXPECT_EQ(line_attacks(H1, LINE_RANK, bits({H1})), bits({A1, B1, C1, D1, E1, F1, G1}));
  EXPECT_EQ(pawn_attacks[A1][WHITE], bits({9}));
  EXPECT_EQ(pawn_attacks[63][BLACK], bits({54}));
  EXPECT_EQ(pawn_attacks[E8][WHITE], 0u);
  EXPECT_EQ(line_direction[E1][E1], LINE_NONE);
  EXPECT_EQ(line_direction[E1][H4], LINE_DIAG);
  EXPECT_EQ(line_direction[E1][A5], LINE_ANTI);
  EXPECT_EQ(line_direction[E1][E8], LINE_FILE);
  EXPECT_EQ(line_direction[E1][A1], LINE_RANK);
  EXPECT_EQ(line_direction[E1][F3], LINE_NONE);
  EXPECT_EQ(lowest_bit(1ull << 63), 63);
  EXPECT_EQ(lowest_bit(0x8000000000000001ull), 0);
  Bitboard b = 0x90;
  EXPECT_EQ(pop_lowest_bit(&b), 4);
  EXPECT_EQ(b, 0x80u);
  EXPECT_EQ(pop_count(0xffffull << 48 | 1), 17);
}

// Every pattern of occupancy along a line gives the same set as walking the ray.
TEST(AttackTables, SlidingTableMatchesRayWalk) {
  const int steps[4][2] = {{1, 0}, {0, 1}, {-1, 1}, {1, 1}};  // file, rank deltas per line
  uint64_t seed = 12345;
  for (int trial = 0; trial < 2000; trial++) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    Bitboard occ = seed & (seed >> 7) & (seed << 3);
    for (Square s = 0; s < 64; s++)
      for (int line = 0; line < 4; line++) {
        Bitboard expected = 0;
        for (int dir = -1; dir <= 1; dir += 2) {
          int f = file_of(s), r = rank_of(s);
          for (;;) {
            f += steps[line][0] * dir;
            r += steps[line][1] * dir;
            if (f < 0 || f > 7 || r < 0 || r > 7) break;
            expected |= square_bit(r * 8 + f);
            if (occ & square_bit(r * 8 + f)) break;
          }
        }
        ASSERT_EQ(line_attacks(s, line, occ), expected) << "square " << s << " line " << line;
      }
  }
}

// The rook and bishop attacks joined from the line lookups.
Bitboard joined_lines(Square s, bool rook, Bitboard occ) {
  return rook ? line_attacks(s, LINE_RANK, occ) | line_attacks(s, LINE_FILE, occ)
              : line_attacks(s, LINE_ANTI, occ) | line_attacks(s, LINE_DIAG, occ);
}

// The rook and bishop tables give the line lookups' sets for every subset
// of every mask and for random occupancies (pieces outside the masks, on
// the square itself, on the edges), by each lookup method the processor can
// run; the default method is restored afterwards.
TEST(AttackTables, RookAndBishopTablesEqualTheLineLookups) {
  const int chosen = slider_method;
  std::vector<int> methods = {SLIDER_MAGIC};
  if (cpu_has_bmi2()) methods.push_back(SLIDER_PEXT);
  for (int method : methods) {
    init_slider_tables(method);
    ASSERT_EQ(slider_method, method);
    for (int kind = 0; kind < 2; kind++) {
      const bool rook = kind == 0;
      for (Square s = 0; s < 64; s++) {
        const Bitboard mask = rook ? rook_entries[s].mask : bishop_entries[s].mask;
        Bitboard occ = 0;
        do {
          const Bitboard expected = joined_lines(s, rook, occ);
          const Bitboard chosen_set = rook ? rook_attacks(s, occ) : bishop_attacks(s, occ);
          const Bitboard by_method = method == SLIDER_PEXT
                                         ? (rook ? rook_attacks_by<SLIDER_PEXT>(s, occ)
                                                 : bishop_attacks_by<SLIDER_PEXT>(s, occ))
                                         : (rook ? rook_attacks_by<SLIDER_MAGIC>(s, occ)
                                                 : bishop_attacks_by<SLIDER_MAGIC>(s, occ));
          ASSERT_EQ(chosen_set, expected) << "method " << method << " square " << s;
          ASSERT_EQ(by_method, expected) << "method " << method << " square " << s;
          occ = (occ - mask) & mask;
        } while (occ);
      }
    }
    uint64_t seed = 99;
    for (int trial = 0; trial < 20000; trial++) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      const Bitboard occ = seed ^ (seed << 13) ^ (trial & 1 ? seed >> 7 : ~0ull << (trial % 64));
      const Square s = (Square)(seed >> 58);
      ASSERT_EQ(rook_attacks(s, occ), joined_lines(s, true, occ)) << s << " " << occ;
      ASSERT_EQ(bishop_attacks(s, occ), joined_lines(s, false, occ)) << s << " " << occ;
      ASSERT_EQ(queen_attacks(s, occ), joined_lines(s, true, occ) | joined_lines(s, false, occ));
    }
  }
  init_slider_tables(chosen);
  EXPECT_EQ(slider_method, chosen);
  EXPECT_EQ(slider_method, cpu_has_fast_pext() ? SLIDER_PEXT : SLIDER_MAGIC);
}

// Both builds' multipliers map occupancies with different attack sets to
// different indexes: the 64-bit build's with one multiply, the 32-bit
// build's with two (checked here whatever this build is).
TEST(AttackTables, MultipliersOfBothBuildWidthsAreCollisionFree) {
  for (int wide = 0; wide < 2; wide++) {
    for (int kind = 0; kind < 2; kind++) {
      const bool rook = kind == 0;
      const uint64_t* magics = wide ? (rook ? ROOK_MAGICS_64 : BISHOP_MAGICS_64)
                                    : (rook ? ROOK_MAGICS_32 : BISHOP_MAGICS_32);
      int total = 0;
      for (Square s = 0; s < 64; s++) {
        const Bitboard mask = rook ? rook_entries[s].mask : bishop_entries[s].mask;
        const int bits = pop_count(mask);
        total += 1 << bits;
        std::vector<Bitboard> seen((size_t)1 << bits, ~0ull);
        Bitboard occ = 0;
        do {
          const uint32_t index =
              wide ? magic_index_64(occ, mask, magics[s], 64 - bits)
                   : magic_index_32(occ, mask, magics[s], 32 - bits);
          ASSERT_LT(index, seen.size());
          const Bitboard attacks = joined_lines(s, rook, occ);
          ASSERT_TRUE(seen[index] == ~0ull || seen[index] == attacks)
              << (wide ? "64" : "32") << "-bit multiplier of square " << s;
          seen[index] = attacks;
          occ = (occ - mask) & mask;
        } while (occ);
      }
      EXPECT_EQ(total, rook ? ROOK_TABLE_SIZE : BISHOP_TABLE_SIZE);
    }
  }
}

TEST(AttackTables, SquaresBetween) {
  EXPECT_EQ(between_squares[A1][63], 0x0040201008040200ull);
  EXPECT_EQ(between_squares[63][A1], 0x0040201008040200ull);
  EXPECT_EQ(between_squares[A1][H1], bits({B1, C1, D1, E1, F1, G1}));
  EXPECT_EQ(between_squares[E1][E8], 0x0010101010101000ull);
  EXPECT_EQ(between_squares[E1][F1], 0u);   // neighbours
  EXPECT_EQ(between_squares[E1][F3], 0u);   // no line
  EXPECT_EQ(between_squares[E1][E1], 0u);
  EXPECT_EQ(between_squares[H1][A2], 0u);   // a wrap is no line
}

TEST(Keys, FirstDrawsAndStartPosition) {
  EXPECT_EQ(zobrist_side, 0xe6f9fbe76ddc22ceull);
  EXPECT_EQ(zobrist_ep, 0x037007e5cc59cfccull);
  EXPECT_EQ(zobrist_castle[0], 0x0b7d79542d4a21c9ull);
  EXPECT_EQ(zobrist_piece[WHITE][0][A1], 0x89813be7ee0877e0ull);
  static Position p;
  set_start_position(p);
  EXPECT_EQ(p.material[WHITE], 4040);
  EXPECT_EQ(p.material[BLACK], 4040);
  EXPECT_EQ(p.pst_sum[WHITE], 120);
  EXPECT_EQ(p.pst_sum[BLACK], 120);
  EXPECT_EQ(p.castling_rights, 15);
  EXPECT_EQ(p.ep_square, NO_SQUARE);
  EXPECT_EQ(p.castle_squares[WHITE][0], 7);
  EXPECT_EQ(p.castle_squares[BLACK][2], 60);
  expect_derived_values_fresh(p);
  // The start position's key holds the castling key of all four rights.
  uint64_t pieces_only = p.key ^ zobrist_castle[15];
  p.castling_rights = 0;
  EXPECT_EQ(compute_key(p), pieces_only ^ zobrist_castle[0]);
}

TEST(Pins, PinnedPieceAlone) {
  Position& p = load("4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1");
  EXPECT_EQ(pinned_pieces(WHITE, E1, p), bits({E2}));
  Position& q = load("4r2k/8/8/8/8/4B3/4N3/4K3 w - - 0 1");
  EXPECT_EQ(pinned_pieces(WHITE, E1, q), 0u);
}

// Making and unmaking every move restores the record bit for bit, every
// make leaves derived values equal to a from-scratch computation, the keys
// predicted before a move are the keys the move makes, and a move made with
// the predicted keys leaves the same position.
TEST(MakeUnmake, RestoresEveryField) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
      "1r2k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1",
      "5k2/8/8/8/8/8/8/4K1R1 w G - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
  };
  static Position before, copy, keyed;
  for (const char* fen : fens) {
    Position& p = load(fen);
    std::vector<Move> moves = legal_moves(p);
    ASSERT_FALSE(moves.empty()) << fen;
    before = p;
    for (Move m : moves) {
      const uint64_t predicted = key_after_move(p, m);
      const uint64_t predicted_pawns = pawn_key_after_move(p, m);
      keyed = p;
      make_move_keyed(keyed, m, predicted, predicted_pawns);
      make_move(p, m);
      SCOPED_TRACE(std::string(fen) + " move " + std::to_string(m));
      ASSERT_EQ(p.key, predicted);
      ASSERT_EQ(p.pawn_key, predicted_pawns);
      ASSERT_EQ(memcmp(&keyed, &p, offsetof(Position, undo)), 0);
      ASSERT_EQ(memcmp(&keyed.undo, &p.undo, sizeof(UndoRecord) * p.undo_count), 0);
      expect_derived_values_fresh(p);
      // one level deeper, to cover replies (en passant, recaptures)
      for (Move reply : legal_moves(p)) {
        copy = p;
        const uint64_t predicted_reply = key_after_move(p, reply);
        make_move(p, reply);
        ASSERT_EQ(p.key, compute_key(p));
        ASSERT_EQ(p.key, predicted_reply);
        ASSERT_EQ(p.pst_sum[0], compute_pst_sum(p, 0));
        ASSERT_EQ(p.material[1], compute_material(p, 1));
        unmake_move(p);
        ASSERT_EQ(memcmp(&p, &copy, offsetof(Position, undo)), 0);
      }
      unmake_move(p);
      ASSERT_EQ(memcmp(&p, &before, offsetof(Position, undo)), 0);
      ASSERT_EQ(memcmp(&p.undo, &before.undo, sizeof(UndoRecord) * p.undo_count), 0);
    }
  }
}

// The check a move gives is worked out from the move (the piece from its
// new square, a slider uncovered along the line it left); it must equal the
// king's attackers after the move, for every move of the suite positions,
// of positions full of discovered checks, and of random games from them.
TEST(MakeUnmake, CheckFromTheMoveEqualsTheAttackers) {
  std::vector<std::string> fens = suite_fens();
  fens.push_back("4k3/8/8/4N3/8/8/8/4RK2 w - - 0 1");       // knight off the e-file
  fens.push_back("4k3/8/2P5/1B6/8/8/8/5K2 w - - 0 1");      // pawn off the diagonal
  fens.push_back("7k/8/8/8/3K4/8/1B6/8 w - - 0 1");         // the king uncovers a bishop
  fens.push_back("k7/8/8/8/8/8/1Q6/K7 w - - 0 1");
  fens.push_back("4k3/4p3/8/8/4R3/8/4Q3/4K3 w - - 0 1");    // a rook along its own line
  fens.push_back("r3k3/8/8/3pP3/8/8/8/R3K2R w KQq d6 0 1");  // en passant, castling
  fens.push_back("2k5/4P3/8/8/8/8/8/4K3 w - - 0 1");        // promotions
  static Position p;
  uint64_t seed = 7;
  long moves_made = 0;
  for (const std::string& fen : fens) {
    for (int game = 0; game < 4; game++) {
      p = load(fen.c_str());
      for (int ply = 0; ply < 120; ply++) {
        const std::vector<Move> moves = legal_moves(p);
        if (moves.empty()) break;
        for (Move m : moves) {
          make_move(p, m);
          ASSERT_EQ(p.in_check,
                    attackers_of(p.side_to_move ^ 1, p.king_square[p.side_to_move], p) != 0)
              << fen << " ply " << ply << " move " << m;
          unmake_move(p);
          moves_made++;
        }
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        make_move(p, moves[(seed >> 33) % moves.size()]);
      }
    }
  }
  EXPECT_GT(moves_made, 500000);
}

TEST(MakeUnmake, ClocksAndNullMove) {
  static Position p;
  set_start_position(p);
  make_move(p, make_move_word(6, 21, 0, KNIGHT, 0));  // g1f3
  EXPECT_EQ(p.halfmove_clock, 1);
  EXPECT_EQ(p.move_number, 1);
  make_move(p, make_move_word(62, 45, 0, KNIGHT, 0));  // g8f6
  EXPECT_EQ(p.halfmove_clock, 2);
  EXPECT_EQ(p.move_number, 2);
  make_move(p, make_move_word(12, 28, 0, PAWN, 0));  // e2e4, no black pawn beside
  EXPECT_EQ(p.halfmove_clock, 0);
  EXPECT_EQ(p.ep_square, NO_SQUARE);
  uint64_t key = p.key;
  EXPECT_EQ(key_after_move(p, NULL_MOVE), key ^ zobrist_side);
  make_move(p, NULL_MOVE);
  EXPECT_EQ(p.side_to_move, WHITE);
  EXPECT_EQ(p.key, key ^ zobrist_side);
  unmake_move(p);
  EXPECT_EQ(p.key, key);
  EXPECT_EQ(p.side_to_move, BLACK);
}

TEST(MakeUnmake, RookCaptureClearsCastlingRight) {
  Position& p = load("r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 0 1");
  Move m = find_move(legal_moves(p), 14, H1);  // bishop g2 takes h1
  ASSERT_NE(m, 0u);
  uint64_t key = p.key;
  make_move(p, m);
  EXPECT_EQ(p.castling_rights, 14);
  EXPECT_EQ(key ^ p.key, zobrist_castle[15] ^ zobrist_castle[14] ^ zobrist_side ^
                             zobrist_piece[BLACK][BISHOP - 1][14] ^
                             zobrist_piece[BLACK][BISHOP - 1][H1] ^ zobrist_piece[WHITE][ROOK - 1][H1]);
}

TEST(MoveGen, StartPositionOrder) {
  static Position p;
  set_start_position(p);
  std::vector<Move> expected;
  for (int f = 0; f < 8; f++) {
    expected.push_back(make_move_word(8 + f, 16 + f, 0, PAWN, 0));
    expected.push_back(make_move_word(8 + f, 24 + f, 0, PAWN, 0));
  }
  expected.push_back(make_move_word(1, 16, 0, KNIGHT, 0));
  expected.push_back(make_move_word(1, 18, 0, KNIGHT, 0));
  expected.push_back(make_move_word(6, 21, 0, KNIGHT, 0));
  expected.push_back(make_move_word(6, 23, 0, KNIGHT, 0));
  EXPECT_EQ(legal_moves(p), expected);
}

TEST(MoveGen, PromotionsInQueenRookBishopKnightOrder) {
  Position& p = load("r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  std::vector<Move> moves = legal_moves(p);
  ASSERT_GE(moves.size(), 8u);
  const PieceType order[4] = {QUEEN, ROOK, BISHOP, KNIGHT};
  for (int i = 0; i < 4; i++) EXPECT_EQ(moves[i], make_move_word(49, 56, ROOK, PAWN, order[i]));
  for (int i = 0; i < 4; i++) EXPECT_EQ(moves[4 + i], make_move_word(49, 58, KNIGHT, PAWN, order[i]));
  // the push comes first among the quiet moves
  for (int i = 0; i < 4; i++) EXPECT_EQ(moves[8 + i], make_move_word(49, 57, 0, PAWN, order[i]));
}

TEST(MoveGen, PinsConfinePieces) {
  // knight pinned on e2: no knight move; rook pinned on a diagonal: no move
  std::vector<Move> moves = legal_moves(load("4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1"));
  for (Move m : moves) EXPECT_NE(move_piece(m), KNIGHT);
  moves = legal_moves(load("7k/8/8/8/b7/8/2R5/3K4 w - - 0 1"));
  for (Move m : moves) EXPECT_NE(move_piece(m), ROOK);
  // bishop pinned on a diagonal moves along it up to the pinner
  moves = legal_moves(load("7k/8/8/8/b7/8/2B5/3K4 w - - 0 1"));
  std::vector<Square> bishop_targets;
  for (Move m : moves)
    if (move_piece(m) == BISHOP) bishop_targets.push_back(move_to(m));
  EXPECT_EQ(bishop_targets, (std::vector<Square>{24, 17}));  // capture a4 first, then b3
  // pawn pinned on a diagonal takes the pinner and nothing else
  moves = legal_moves(load("7k/8/8/8/8/5b2/4P3/3K4 w - - 0 1"));
  std::vector<Move> pawn_moves;
  for (Move m : moves)
    if (move_piece(m) == PAWN) pawn_moves.push_back(m);
  EXPECT_EQ(pawn_moves, (std::vector<Move>{make_move_word(E2, F3, BISHOP, PAWN, 0)}));
  // pawn pinned on its file still pushes
  moves = legal_moves(load("4r2k/8/8/8/8/8/4P3/4K3 w - - 0 1"));
  EXPECT_TRUE(has_move(moves, make_move_word(E2, E3, 0, PAWN, 0)));
}

TEST(MoveGen, DoubleCheckOnlyKingMoves) {
  std::vector<Move> moves = legal_moves(load("4r2k/8/8/8/8/5n2/3B4/4K3 w - - 0 1"));
  ASSERT_FALSE(moves.empty());
  for (Move m : moves) EXPECT_EQ(move_piece(m), KING);
}

TEST(MoveGen, EnPassantEvasionAndPinnedTaker) {
  // d7-d5 gives check to the king on e4; e5xd6 removes the checker
  Move ep = make_move_word(36, 43, 0, PAWN, 0);
  EXPECT_TRUE(has_move(legal_moves(load("7k/8/8/3pP3/4K3/8/8/8 w - d6 0 2")), ep));
  // with a rook on e8 the e5 pawn is pinned
  EXPECT_FALSE(has_move(legal_moves(load("4r2k/8/8/3pP3/4K3/8/8/8 w - d6 0 2")), ep));
}

TEST(MoveGen, EnPassantChanceBit) {
  // interposition d2d4 next to a black pawn on e4 carries the bit
  std::vector<Move> moves = legal_moves(load("7k/b7/8/8/4p3/8/3P4/6K1 w - - 0 1"));
  Move d2d4 = find_move(moves, 11, 27);
  ASSERT_NE(d2d4, 0u);
  EXPECT_TRUE(d2d4 & EP_CHANCE);
  // capturing on e3 would open the rank between rook h4 and king a4
  moves = legal_moves(load("8/8/8/8/k2p3R/8/4P3/4K3 w - - 0 1"));
  Move e2e4 = find_move(moves, E2, 28);
  ASSERT_NE(e2e4, 0u);
  EXPECT_FALSE(e2e4 & EP_CHANCE);
  moves = legal_moves(load("8/8/8/8/k2p1p1R/8/4P3/4K3 w - - 0 1"));
  e2e4 = find_move(moves, E2, 28);
  EXPECT_TRUE(e2e4 & EP_CHANCE);
  // no enemy pawn beside: no bit, no en-passant square after the push
  static Position p;
  set_start_position(p);
  make_move(p, make_move_word(E2, 28, 0, PAWN, 0));
  EXPECT_EQ(p.ep_square, NO_SQUARE);
}

TEST(MoveGen, Chess960Castling) {
  // king g1, rook h1: castles short when f1 is free and g1 is safe
  EXPECT_TRUE(has_move(legal_moves(load("4k3/8/8/8/8/8/8/6KR w H - 0 1")), 1));
  // king c1, long rook b1, black rook a1: with b1 lifted c1 is attacked
  EXPECT_FALSE(has_move(legal_moves(load("4k3/8/8/8/8/8/8/rRK5 w B - 0 1")), 2));
  // king f1 and rook g1 swap places
  Position& p = load("4k3/8/8/8/8/8/8/5KR1 w G - 0 1");
  ASSERT_TRUE(has_move(legal_moves(p), 1));
  make_move(p, 1);
  EXPECT_EQ(p.board[G1], KING);
  EXPECT_EQ(p.board[F1], ROOK);
  expect_derived_values_fresh(p);
  unmake_move(p);
  EXPECT_EQ(p.board[F1], KING);
  EXPECT_EQ(p.board[G1], ROOK);
}
