// Zobrist keys, piece-square tables and the from-scratch derived values.
#include "core/position.h"

#include <cstring>

#include "core/bitboard.h"

// XORed into the key when black is to move, so the same placement hashes differently for the two
// sides.
uint64_t zobrist_side;
// One key for every en-passant square: the hash tells whether a square is set, not which one.
uint64_t zobrist_ep;
// Indexed by the whole castling-rights mask, 0 to 15, so a change of rights swaps one entry for
// another.
uint64_t zobrist_castle[16];
// Indexed by colour, piece type less one (PAWN is 1, so pawns sit at 0) and square; pst uses the
// same layout.
uint64_t zobrist_piece[2][6][64];
int32_t pst[2][6][64];

namespace {

// White's tables, rank 8 first, files a to h; black's are these mirrored.
const int8_t WHITE_PST[6][64] = {
    {0, 0, 0, 0, 0, 0, 0, 0,          //
     9, 10, 15, 17, 17, 14, 10, 9,    //
     8, 9, 14, 15, 15, 14, 9, 8,      //
     7, 9, 13, 19, 19, 13, 9, 7,      //
     6, 8, 12, 18, 18, 12, 8, 6,      //
     4, 6, 9, 10, 10, 9, 6, 4,        //
     8, 7, 7, 6, 6, 7, 7, 8,          //
     0, 0, 0, 0, 0, 0, 0, 0},         //
    {2, 4, 6, 7, 7, 6, 4, 2,          //
     4, 6, 9, 10, 10, 9, 6, 4,        //
     6, 9, 12, 13, 13, 12, 9, 6,      //
     7, 10, 13, 15, 15, 13, 10, 7,    //
     7, 10, 13, 15, 15, 13, 10, 7,    //
     6, 9, 12, 13, 13, 12, 9, 6,      //
     4, 6, 9, 10, 10, 9, 6, 4,        //
     2, 4, 6, 7, 7, 6, 4, 2},         //
    {7, 8, 9, 10, 10, 9, 8, 7,        //
     8, 11, 12, 13, 13, 12, 11, 8,    //
     9, 12, 15, 16, 16, 15, 12, 9,    //
     10, 13, 16, 19, 19, 16, 13, 10,  //
     10, 13, 16, 19, 19, 16, 13, 10,  //
     9, 12, 15, 16, 16, 15, 12, 9,    //
     8, 11, 12, 13, 13, 12, 11, 8,    //
     7, 8, 9, 10, 10, 9, 8, 7},       //
    {10, 11, 12, 13, 13, 12, 11, 10,  //
     11, 12, 13, 14, 14, 13, 12, 11,  //
     12, 13, 14, 15, 15, 14, 13, 12,  //
     13, 14, 15, 16, 16, 15, 14, 13,  //
     13, 14, 15, 16, 16, 15, 14, 13,  //
     12, 13, 14, 15, 15, 14, 13, 12,  //
     11, 12, 13, 14, 14, 13, 12, 11,  //
     10, 11, 12, 13, 13, 12, 11, 10}, //
    {11, 12, 13, 14, 14, 13, 12, 11,  //
     10, 11, 12, 13, 13, 12, 11, 10,  //
     9, 10, 11, 12, 12, 11, 10, 9,    //
     8, 9, 10, 11, 11, 10, 9, 8,      //
     8, 9, 9, 11, 11, 9, 9, 8,        //
     7, 8, 9, 10, 10, 9, 8, 7,        //
     6, 7, 8, 9, 9, 8, 7, 6,          //
     5, 5, 6, 7, 7, 6, 5, 5},         //
    {8, 9, 10, 11, 11, 10, 9, 8,      //
     9, 10, 11, 12, 12, 11, 10, 9,    //
     10, 11, 12, 13, 13, 12, 11, 10,  //
     11, 12, 13, 14, 14, 13, 12, 11,  //
     11, 12, 13, 14, 14, 13, 12, 11,  //
     10, 11, 12, 13, 13, 12, 11, 10,  //
     9, 10, 11, 12, 12, 11, 10, 9,    //
     8, 9, 10, 11, 11, 10, 9, 8},     //
};

// Generator state: 17 words and two cursors that step together.
const uint64_t RANDOM_SEED[17] = {
    0x92930cb295f24dabull, 0x0d2f2c860b685215ull, 0x4ef7b8f8e76ccae7ull, 0x03519154af3ec239ull,
    0x195e36fe715fad23ull, 0x86f2729c24a590adull, 0x9ff2414a69e4b5efull, 0x631205a6bf456141ull,
    0x6de386f196bc1b7bull, 0x5db2d651a7bdf825ull, 0x0d2f2c86c1de75b7ull, 0x5f72ed908858a9c9ull,
    0xfb2629812da87693ull, 0xf3088fedb657f9ddull, 0x00d47d10ffdc8a9full, 0xd9e323088121da71ull,
    0x801600328b823ecbull};
// All zero until init_keys copies the seed in; a draw before that would return 0 and leave the
// state zero.
uint64_t random_words[17];
int random_i = 0;
int random_j = 0;

// n must lie in 1 to 63: with 0 the right shift would be by 64, which is undefined.
inline uint64_t rotate_left(uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

}  // namespace

// The sum replaces the word at random_i before the cursors step down, so each draw feeds later
// ones; after index 0 a cursor wraps to 16.
uint64_t next_random() {
  uint64_t r = rotate_left(random_words[random_i], 5) + rotate_left(random_words[random_j], 3);
  random_words[random_i] = r;
  if (--random_i < 0) random_i = 16;
  if (--random_j < 0) random_j = 16;
  return r;
}

// Must run before any key or piece-square sum is computed, since all the tables are zero until
// then. The keys come from one stream in a fixed order (side, en passant, castling, pieces), so an
// extra draw or a reordered loop changes every key drawn after it.
void init_keys() {
  // Restarting from the seed makes the keys the same however often this runs.
  for (int i = 0; i < 17; i++) random_words[i] = RANDOM_SEED[i];
  random_i = random_j = 0;
  zobrist_side = next_random();
  zobrist_ep = next_random();
  for (int i = 0; i < 16; i++) zobrist_castle[i] = next_random();
  for (int c = 0; c < 2; c++)
    for (int t = 0; t < 6; t++)
      for (int s = 0; s < 64; s++) zobrist_piece[c][t][s] = next_random();
  // The piece-square tables are plain data; they are laid out by square here.
  for (int t = 0; t < 6; t++)
    for (int s = 0; s < 64; s++) {
      // Turns a square number (a1 = 0) into an index of a table that starts at rank 8. For e4,
      // square 28, it is (7 - 3) * 8 + 4 = 36, a pawn value of 18; black gets that value on 28 ^
      // 56 = 36, which is e5.
      int value = WHITE_PST[t][(7 - (s >> 3)) * 8 + (s & 7)];
      pst[WHITE][t][s] = value;
      pst[BLACK][t][s ^ 56] = value;
    }
}

// Reads only the piece bitboards, en-passant square, castling rights and side to move, never the
// board array. The castling entry is XORed in even when no rights are left, so code that updates a
// key step by step must do the same to match.
uint64_t compute_key(const Position& p) {
  uint64_t key = 0;
  for (int c = 0; c < 2; c++)
    for (int t = PAWN; t <= KING; t++) {
      Bitboard b = p.pieces[c][t];
      while (b) key ^= zobrist_piece[c][t - 1][pop_lowest_bit(&b)];
    }
  if (p.ep_square != NO_SQUARE) key ^= zobrist_ep;
  key ^= zobrist_castle[p.castling_rights];
  if (p.side_to_move == BLACK) key ^= zobrist_side;
  return key;
}

// Uses the same pawn entries as the full key and nothing else; without pawns the result is 0.
uint64_t compute_pawn_key(const Position& p) {
  uint64_t key = 0;
  for (int c = 0; c < 2; c++) {
    Bitboard b = p.pieces[c][PAWN];
    while (b) key ^= zobrist_piece[c][0][pop_lowest_bit(&b)];
  }
  return key;
}

// Stops at QUEEN, so the king adds nothing.
int32_t compute_material(const Position& p, Color c) {
  int32_t sum = 0;
  for (int t = PAWN; t <= QUEEN; t++) sum += pop_count(p.pieces[c][t]) * piece_value[t];
  return sum;
}

// Includes the king, and is positive for either colour: each side's sum is from its own point of
// view.
int32_t compute_pst_sum(const Position& p, Color c) {
  int32_t sum = 0;
  for (int t = PAWN; t <= KING; t++) {
    Bitboard b = p.pieces[c][t];
    while (b) sum += pst[c][t - 1][pop_lowest_bit(&b)];
  }
  return sum;
}

// Resets every slot, not just those in use. The en-passant field needs NO_SQUARE because 0 is a
// real square, a1.
void clear_undo_stack(Position& p) {
  for (int i = 0; i < UNDO_DEPTH; i++) {
    UndoRecord& u = p.undo[i];
    u.move = 0;
    u.key = u.pawn_key = 0;
    u.pst_sum[0] = u.pst_sum[1] = 0;
    u.halfmove_clock = 0;
    u.ep_square = NO_SQUARE;
    u.castling_rights = 0;
  }
  p.undo_count = 0;
}

// Needs init_keys to have run, as it computes the keys and sums from those tables. The board array
// holds piece types without colour, so both back ranks get the same codes; only the bitboards tell
// the sides apart.
void set_start_position(Position& p) {
  static const int8_t BACK_RANK[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
  for (int f = 0; f < 8; f++) {
    p.board[f] = BACK_RANK[f];
    p.board[8 + f] = PAWN;
    for (int r = 2; r < 6; r++) p.board[r * 8 + f] = 0;
    p.board[48 + f] = PAWN;
    p.board[56 + f] = BACK_RANK[f];
  }
  // Entry 0 is the union of the side's pieces, the others follow the piece types. Shifting by 56
  // moves rank 1 to rank 8, which suits all but the pawns and the union, as these reach into the
  // second rank.
  const Bitboard white[7] = {0xffffull, 0xff00ull, 0x42ull, 0x24ull, 0x81ull, 0x08ull, 0x10ull};
  for (int t = 0; t < 7; t++) {
    p.pieces[WHITE][t] = white[t];
    p.pieces[BLACK][t] = t == PAWN ? 0x00ff000000000000ull
                         : t == 0  ? 0xffff000000000000ull
                                   : white[t] << 56;
  }
  p.occupied = 0xffff00000000ffffull;
  p.castling_rights = 15;
  p.ep_square = NO_SQUARE;
  p.halfmove_clock = 0;
  p.move_number = 1;
  p.side_to_move = WHITE;
  p.in_check = 0;
  p.king_square[WHITE] = 4;
  p.king_square[BLACK] = 60;
  // Slots 0 and 1 hold the rook squares on the h and a side, slot 2 the king's square.
  p.castle_squares[WHITE][0] = 7;
  p.castle_squares[WHITE][1] = 0;
  p.castle_squares[WHITE][2] = 4;
  p.castle_squares[BLACK][0] = 63;
  p.castle_squares[BLACK][1] = 56;
  p.castle_squares[BLACK][2] = 60;
  // The derived values come after the bitboards, rights, en-passant square and side to move, which
  // they are computed from.
  p.key = compute_key(p);
  p.pawn_key = compute_pawn_key(p);
  p.castle_notation = 0;
  for (int c = 0; c < 2; c++) {
    p.material[c] = compute_material(p, c);
    p.pst_sum[c] = compute_pst_sum(p, c);
  }
  clear_undo_stack(p);
}

// Keeps the last `keep` records and moves them to the front: with 10 records and keep 4, records 6
// to 9 become 0 to 3. The ranges can overlap, hence memmove. A negative keep empties the stack.
void drop_old_undo_records(Position& p, int keep) {
  if (keep >= p.undo_count) return;
  if (keep < 0) keep = 0;
  memmove(&p.undo[0], &p.undo[p.undo_count - keep], sizeof(UndoRecord) * (size_t)keep);
  p.undo_count = keep;
}

bool insufficient_material(const Position& p) {
  const Bitboard mating = p.pieces[WHITE][PAWN] | p.pieces[BLACK][PAWN] | p.pieces[WHITE][ROOK] |
                          p.pieces[BLACK][ROOK] | p.pieces[WHITE][QUEEN] | p.pieces[BLACK][QUEEN];
  if (mating) return false;
  const Bitboard knights = p.pieces[WHITE][KNIGHT] | p.pieces[BLACK][KNIGHT];
  const Bitboard bishops = p.pieces[WHITE][BISHOP] | p.pieces[BLACK][BISHOP];
  // Bare kings, or a single knight or bishop on the whole board.
  if (pop_count(knights | bishops) <= 1) return true;
  // a1 is a dark square.
  constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ull;
  // With two or more minor pieces, one knight is enough to return false, even two knights against
  // a bare king. Bishops alone count as insufficient when all stand on one square colour, whoever
  // owns them: c1 and f8 are both dark, so true; c1 and c8 differ, so false.
  return !knights && ((bishops & DARK_SQUARES) == 0 || (bishops & ~DARK_SQUARES) == 0);
}
