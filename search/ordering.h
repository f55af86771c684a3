// Move ordering: scores for a generated list and the best-first picker.
#pragma once

#include "core/movegen.h"

constexpr int32_t SCORE_HASH_MOVE = 0x7FFFFFFF;
constexpr int32_t SCORE_MATE_KILLER = 0x7FFFFFFD;
constexpr int32_t SCORE_QUEEN_PROMOTION = 32767;
constexpr int32_t SCORE_KILLER = 50;
constexpr int32_t SCORE_CASTLING = 30;

// Scores every entry from begin to end, first matching rule: hash move, mate
// killers, castling, queen promotions, under-promotions, captures, killers,
// then the moving piece's piece-square gain. Sets select_limit to the number
// of good moves plus an eighth of the rest; total must already be set.
void score_moves(MoveList& list, const Move* killers, const Move* mate_killers);

// The next move, or 0 when the list is exhausted. Picks number 0 to
// select_limit take the highest score left (ties to the entry nearest the
// front) and swap it to cur; later picks walk the list in order. Entries
// scored SCORE_EXCLUDED are never handed out.
//
// `skip`, when given, is a position up to which every entry from list.cur on
// is SCORE_EXCLUDED; the search for the next move starts there, with the same
// result. Such a stretch stays excluded, since a pick writes only at cur and
// at the entry it hands out.
inline Move pick_next_move(MoveList& list, MoveEntry* skip = nullptr) {
  MoveEntry* const end = list.end;
  MoveEntry* cur = list.cur;
  MoveEntry* const scan = skip > cur ? skip : cur;
  if (list.select_limit >= list.picked) {
    MoveEntry* best = nullptr;
    int32_t best_score = SCORE_EXCLUDED;
    for (MoveEntry* e = scan; e != end; ++e) {
      if (e->score > best_score) {
        best_score = e->score;
        best = e;
      }
    }
    if (!best) return 0;
    const MoveEntry chosen = *best;
    *best = *cur;
    *cur = chosen;
  } else {
    cur = scan;
    while (cur != end && cur->score == SCORE_EXCLUDED) ++cur;
    if (cur == end) {
      list.cur = cur;
      return 0;
    }
  }
  list.cur = cur + 1;
  list.picked += 1;
  return cur->move;
}
