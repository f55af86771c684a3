// Basic codes shared by every part of the engine: squares, colours, piece
// types, bitboards and the 32-bit move word.
#pragma once

#include <cstdint>

typedef int Square;      // 0 (a1) .. 63 (h8); NO_SQUARE (64) where none
typedef int Color;       // 0 white, 1 black
typedef int PieceType;   // 0 none, 1 pawn .. 6 king
typedef uint64_t Bitboard;
typedef uint32_t Move;

enum : int { WHITE = 0, BLACK = 1 };
enum : int { NONE = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };

constexpr Square NO_SQUARE = 64;

// Castling notation codes: how castling rights are written in FEN and how
// castling moves are written as text.
typedef int FenDialect;
constexpr FenDialect DIALECT_STANDARD = 0;  // K Q k q; castling as the king's move
constexpr FenDialect DIALECT_XFEN = 1;      // written like Standard
constexpr FenDialect DIALECT_SHREDDER = 2;  // rook file letters; king takes rook

// Castling-right bits; the castling move words carry the same values.
constexpr int CASTLE_WHITE_SHORT = 1;
constexpr int CASTLE_WHITE_LONG = 2;
constexpr int CASTLE_BLACK_SHORT = 4;
constexpr int CASTLE_BLACK_LONG = 8;

// Move word layout: to 0-5, from 6-11, captured 12-14, piece 15-17,
// promotion 18-20, EP_CHANCE 21. Words 0..8 are special (null, castling).
constexpr Move NULL_MOVE = 0;
constexpr Move EP_CHANCE = 1u << 21;
constexpr Move NO_MOVE_PARSED = 0x80000000u;

inline Square move_to(Move m) { return (Square)(m & 63); }
inline Square move_from(Move m) { return (Square)((m >> 6) & 63); }
inline PieceType move_captured(Move m) { return (PieceType)((m >> 12) & 7); }
inline PieceType move_piece(Move m) { return (PieceType)((m >> 15) & 7); }
inline PieceType move_promotion(Move m) { return (PieceType)((m >> 18) & 7); }
inline bool is_castling(Move m) { return m != 0 && m <= 8; }

inline Move make_move_word(Square from, Square to, PieceType captured, PieceType piece,
                           PieceType promotion) {
  return (Move)to | ((Move)from << 6) | ((Move)captured << 12) | ((Move)piece << 15) |
         ((Move)promotion << 18);
}

inline int file_of(Square s) { return s & 7; }
inline int rank_of(Square s) { return s >> 3; }
// Set where 64-bit words are shifted, scanned, counted and multiplied in one
// instruction each: x86-64, AArch64 and WebAssembly (whose i64 operations
// the engine's JIT maps to the machine's), not i386.
#if defined(__x86_64__) || defined(__aarch64__) || defined(__wasm__)
#define VELMOR_WIDE_WORDS 1
#endif

// The bit of a square. A 32-bit build reads it from a table: its 64-bit
// shift by a variable count is a branchy sequence of several instructions.
#if defined(VELMOR_WIDE_WORDS)
inline Bitboard square_bit(Square s) { return (Bitboard)1 << s; }
#else
extern const Bitboard SQUARE_BITS[64];
inline Bitboard square_bit(Square s) { return SQUARE_BITS[s]; }
#endif

// Per colour: {short, long} castling-right bits.
constexpr int castle_bits[2][2] = {{CASTLE_WHITE_SHORT, CASTLE_WHITE_LONG},
                                   {CASTLE_BLACK_SHORT, CASTLE_BLACK_LONG}};
// Per colour of the pawn that moved: step from its destination back to the
// square behind it.
constexpr int pawn_behind[2] = {-8, 8};

// Piece values by type; the king's value makes a king capture unprofitable
// in the exchange evaluation.
constexpr int piece_value[7] = {0, 100, 310, 315, 520, 950, 32767};

extern const char* const SQUARE_NAMES[65];
