// read_fen on arbitrary text. A text it accepts must give a consistent
// position whose written FEN reads back to the same position and writes the
// same text, whose moves are exactly those a slow generator of the harness's
// own finds (in the position and after each move), and whose every move
// makes, places the pieces as that generator does, and unmakes cleanly, also
// one ply deeper. The evaluation, the exchange evaluation and the move
// ordering run on every such position as well, for the sanitizers to watch,
// and a short search, which must leave the position as it found it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/fen.h"
#include "core/move_text.h"
#include "core/see.h"
#include "eval/evaluate.h"
#include "fuzz_common.h"
#include "reference_moves.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/engine.h"
#include "search/tt.h"

namespace {

Engine engine;  // start-up fills the evaluation's tables
EvalStats eval_stats;
Position position;
Position reread;
MoveEntry moves[MAX_MOVES];
MoveEntry replies[MAX_MOVES];

// The evaluation is a centipawn score that a second call (now from the
// cache) repeats; every move has an exchange value and an ordering score.
void check_scores(Position& p, MoveList& list) {
  const int32_t score = evaluate(p, -MATE_VALUE, MATE_VALUE, eval_stats);
  FUZZ_CHECK(score > -MATE_THRESHOLD && score < MATE_THRESHOLD);
  FUZZ_CHECK(evaluate(p, -MATE_VALUE, MATE_VALUE, eval_stats) == score);
  evaluate(p, score + 1000, score + 1001, eval_stats);
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    const int32_t value = see(e->move, p);
    FUZZ_CHECK(value >= -piece_value[KING] && value <= piece_value[KING]);
  }
  static const Move NO_KILLERS[2] = {0, 0};
  score_moves(list, NO_KILLERS, NO_KILLERS);
}

// A search of a few hundred nodes, silent and reading no input.
void check_search(const Position& p) {
  memcpy(&engine.position, &p, sizeof p);
  SearchLimits& limits = engine.limits;
  memset(&limits, 0, sizeof limits);
  limits.depth = 4;
  limits.nodes = 300;
  engine.quiet = 1;
  search_root(engine);
  FUZZ_CHECK(limits.stop);
  FUZZ_CHECK(same_position(engine.position, p));
}

// The engine's legal moves equal the reference generator's.
void check_against_reference(Position& p) {
  MoveList list;
  init_move_list(list, replies, p);
  generate_all(list);
  std::vector<Move> generated;
  for (const MoveEntry* e = list.begin; e != list.end; ++e) generated.push_back(e->move);
  std::sort(generated.begin(), generated.end());
  FUZZ_CHECK(generated == reference_moves(p));
  check_scores(p, list);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init_tables();
  engine_startup(engine);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so a read past the terminating zero is caught.
  char* text = (char*)malloc(size + 1);
  memcpy(text, data, size);
  text[size] = 0;
  int stop_index = -1;
  const int ok = read_fen(position, text, &stop_index);
  if (ok) {
    FUZZ_CHECK(ok == 1);
    FUZZ_CHECK(stop_index >= 0 && stop_index <= (int)strlen(text));
    check_position(position);

    char written[FEN_BUFFER_SIZE];
    const int length = write_fen(position, written);
    FUZZ_CHECK(length >= 1 && length <= FEN_BUFFER_SIZE);
    FUZZ_CHECK((int)strlen(written) + 1 == length);
    int again_stop = -1;
    FUZZ_CHECK(read_fen(reread, written, &again_stop) == 1);
    FUZZ_CHECK(again_stop == length - 1);
    // Without a right the notation has nothing to show, and "-" reads as 0.
    if (!position.castling_rights) reread.castle_notation = position.castle_notation;
    FUZZ_CHECK(same_position(reread, position));
    char rewritten[FEN_BUFFER_SIZE];
    write_fen(reread, rewritten);
    FUZZ_CHECK(strcmp(written, rewritten) == 0);

    check_against_reference(position);
    check_search(position);
    const RefBoard board = ref_board_of(position);
    MoveList list;
    init_move_list(list, moves, position);
    generate_all(list);
    for (const MoveEntry* e = list.begin; e != list.end; ++e) {
      // The text of every legal move reads back as that move, in both notations.
      for (int notation : {DIALECT_STANDARD, DIALECT_SHREDDER}) {
        char move_text[6];
        move_to_text(move_text, e->move, position, notation);
        if (move_text[4] == ' ') move_text[4] = 0;
        FUZZ_CHECK(text_to_legal_move(move_text, position) == e->move);
      }
      const RefBoard expected = ref_after(board, position, e->move);
      make_move(position, e->move);
      check_position(position);
      FUZZ_CHECK(ref_same_board(ref_board_of(position), expected));
      check_against_reference(position);
      check_every_move(position, replies);
      unmake_move(position);
    }
    FUZZ_CHECK(same_position(position, reread));
  }
  free(text);
  return 0;
}
