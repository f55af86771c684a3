// Move ordering: scores for a generated list and the best-first picker.
#pragma once

#include "core/movegen.h"

constexpr int32_t SCORE_HASH_MOVE = 0x7FFFFFFF;
constexpr int32_t SCORE_MATE_KILLER = 0x7FFFFFFD;
constexpr int32_t SCORE_QUEEN_PROMOTION = 32767;
constexpr int32_t SCORE_KILLER = 50;
constexpr int32_t SCORE_CASTLING = 30;

// Scores every entry of the list and sets select_limit; total must be set.
void score_moves(MoveList& list, const Move* killers, const Move* mate_killers);

// The next move, or 0 when the list is exhausted.
Move pick_next_move(MoveList& list);
