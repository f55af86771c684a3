// The "eval" table, made from the trace the evaluation fills as it adds its
// terms up, so that the rows always sum to the score the search uses.
#include "tools/eval_table.h"

#include "core/output.h"
#include "eval/evaluate.h"

int format_evaluation(char* text, size_t size, const Position& p) {
  EvalTrace trace;
  const int32_t total = evaluate_traced(p, trace);
  if (size == 0) return 0;
  text[0] = 0;
  TextBuffer t{text, size, 0};
  text_add(t, "%-19s|%8s |%8s |%8s\n", " Term (centipawns)", "White", "Black", "Total");
  text_add(t, "-------------------+---------+---------+---------\n");
  for (int term = 0; term < EVAL_TERM_COUNT; ++term) {
    const bool shown = term == TERM_MATERIAL || (term == TERM_LONE_KING) == trace.lone_king;
    if (!shown) continue;
    text_add(t, " %-18s|%8d |%8d |%8d\n", EVAL_TERM_NAMES[term], trace.white[term], trace.black[term],
        trace.white[term] - trace.black[term]);
  }
  text_add(t, "-------------------+---------+---------+---------\n");
  text_add(t, "Total (white's view): %d\n", total);
  text_add(t, "Static evaluation (side to move): %d\n", p.side_to_move == WHITE ? total : -total);
  return (int)t.length;
}
