// The board record with its incremental keys and sums, the Zobrist keys,
// the piece-square tables and the from-scratch set-up functions.
#pragma once

#include "core/types.h"

constexpr int UNDO_DEPTH = 1024;

// What make_move saves before it changes anything; the bitboards, board and
// material are rebuilt from the move word instead.
struct UndoRecord {
  uint32_t move;
  uint64_t key;
  uint64_t pawn_key;
  int32_t pst_sum[2];
  int32_t halfmove_clock;
  int32_t ep_square;
  int32_t castling_rights;
  int32_t in_check;
};

// One flat block without pointers, so it can be copied byte for byte.
struct Position {
  Bitboard pieces[2][7];     // [colour][0] = all of that colour, [1..6] by type
  Bitboard occupied;
  uint64_t key;
  uint64_t pawn_key;
  int8_t board[64];          // PieceType on each square, 0 when empty
  int8_t king_square[2];
  int8_t castle_squares[2][3];  // [0] short rook, [1] long rook, [2] king start
  int32_t in_check;
  int32_t material[2];
  int32_t pst_sum[2];
  int32_t side_to_move;
  int32_t ep_square;
  int32_t castling_rights;
  int32_t halfmove_clock;
  int32_t undo_count;
  int32_t move_number;
  int32_t castle_notation;   // 0 (K Q k q) or 2 (file letters), as last read
  UndoRecord undo[UNDO_DEPTH];
};

// Zobrist keys, drawn once by init_keys().
extern uint64_t zobrist_side;
extern uint64_t zobrist_ep;
extern uint64_t zobrist_castle[16];
extern uint64_t zobrist_piece[2][6][64];

// Piece-square values by colour, PieceType - 1 and square.
extern int32_t pst[2][6][64];

uint64_t next_random();
// Draws every key; call after init_attack_tables() and before any set-up.
void init_keys();

uint64_t compute_key(const Position& position);
uint64_t compute_pawn_key(const Position& position);
int32_t compute_material(const Position& position, Color color);
int32_t compute_pst_sum(const Position& position, Color color);

// Empties the undo stack as every set-up does.
void clear_undo_stack(Position& position);

// The standard start position, with every derived value and an empty undo stack.
void set_start_position(Position& position);

// Makes room on a full undo stack: keeps only the newest `keep` records
// (moved to the bottom), dropping older ones. Repetition detection never
// looks past the last irreversible move, so keep >= halfmove_clock loses
// nothing it needs.
void drop_old_undo_records(Position& position, int keep);

// Whether no sequence of moves can mate: bare kings, one minor piece in
// all, or bishops alone that all stand on squares of one colour.
bool insufficient_material(const Position& position);
