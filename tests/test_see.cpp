// Static exchange evaluation: least valuable attackers first, sliders joining
// through vacated squares, the king last, promotions and en passant.
#include <gtest/gtest.h>

#include <memory>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/position.h"
#include "core/see.h"

namespace {

Square square_at(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

struct SeeCase {
  const char* fen;
  const char* move;  // from, to and an optional promotion letter
  int32_t expected;
  const char* why;
};

const SeeCase CASES[] = {
    {"4k3/8/4p3/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 210, "pawn takes defended knight: 310 - 100"},
    {"4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -850, "queen takes defended pawn: 100 - 950"},
    {"3rq1k1/8/8/8/8/8/3R4/3R3K w - - 0 1", "d2d8", 520,
     "d1 joins behind d2; gains 520, 0, 950: black does better not to recapture"},
    {"6k1/8/3p4/4b3/8/2Q5/1B6/6K1 w - - 0 1", "c3e5", -535,
     "bishop b2 joins behind the queen: gains 315, 635, -535"},
    {"3r4/8/4k3/3n4/4P3/8/8/3R3K w - - 0 1", "e4d5", 210,
     "black recaptures with the rook before the king: gains 310, -210, 730, -210"},
    {"4k3/8/8/8/8/4p3/3p4/4K3 w - - 0 1", "e1d2", -32667, "king takes a defended pawn"},
    {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", 100, "king takes an undefended pawn"},
    // The rook on c1 is not on a line through f4, but it is the first rook
    // below c4 on c4's file, so it joins when c4 is vacated.
    {"k4r2/8/8/8/2R2p2/8/8/7K w - - 0 1", "c4f4", -420, "nothing behind: gains 100, 420"},
    {"k4r2/8/8/8/2R2p2/8/7K/2R5 w - - 0 1", "c4f4", 100, "white rook c1 joins: gains 100, 420, 100"},
    {"k4r2/8/8/8/2R2p2/8/7K/2r5 w - - 0 1", "c4f4", -420, "black rook c1 joins and is lower than f8"},
    // A piece that has captured is out of the exchange: seen again through a
    // square vacated later, it does not capture a second time.
    {"4k3/8/8/8/3p4/8/1Q1r4/7K w - - 0 1", "b2d4", -850,
     "the rook retakes; the queen is not seen again along the second rank"},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "f3f5", -950,
     "the pawn takes the queen, which cannot come back"},
    {"4k3/8/8/8/3p4/8/1Q1r4/B6K w - - 0 1", "b2d4", -330,
     "the bishop behind the queen takes the rook back: gains 100, 850, -330"},
    // Promotions count as pawn moves.
    {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8q", 520, "undefended rook"},
    {"r3k3/1P6/1n6/8/8/8/8/4K3 w - - 0 1", "b7a8q", 420, "knight retakes the pawn, not a queen"},
    {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", -100, "the pushed pawn is lost to the rook"},
    // En passant: the destination is empty, so the first capture wins nothing.
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0, "undefended"},
    {"8/4k3/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", -100, "king retakes"},
    // Quiet moves: whether the moved piece can be won.
    {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1f3", 0, "safe square"},
    {"4k3/8/8/8/6p1/8/8/4K1N1 w - - 0 1", "g1f3", -310, "pawn takes the knight"},
    // Black to move: the values are black's.
    {"4k3/3r4/8/3Q4/8/8/8/3RK3 b - - 0 1", "d7d5", 430, "rook takes queen, rook retakes: 950 - 520"},
};

TEST(See, ExchangeValues) {
  for (const SeeCase& c : CASES) {
    std::unique_ptr<Position> p(new Position());
    int stop = 0;
    ASSERT_EQ(read_fen(*p, c.fen, &stop), 1) << c.fen;
    const Square from = square_at(c.move);
    const Square to = square_at(c.move + 2);
    PieceType promotion = 0;
    if (c.move[4] == 'q') promotion = QUEEN;
    const Move m = make_move_word(from, to, p->board[to], p->board[from], promotion);
    EXPECT_EQ(see(m, *p), c.expected) << c.fen << " " << c.move << ": " << c.why;
  }
}

}  // namespace
