// The "eval" table, made from the trace the evaluation fills as it adds its
// terms up, so that the rows always sum to the score the search uses.
#include "tools/eval_table.h"

#include <cstdio>

#include "eval/evaluate.h"

int format_evaluation(char* text, size_t size, const Position& p) {
  EvalTrace trace;
  const int32_t total = evaluate_traced(p, trace);
  int n = 0;
  // Appends one formatted piece, keeping n within the buffer.
  auto add = [&](const char* format, auto... values) {
    if ((size_t)n >= size) return;
    const int written = std::snprintf(text + n, size - (size_t)n, format, values...);
    if (written > 0) n += written < (int)(size - (size_t)n) ? written : (int)(size - (size_t)n) - 1;
  };
  add("%-19s|%8s |%8s |%8s\n", " Term (centipawns)", "White", "Black", "Total");
  add("-------------------+---------+---------+---------\n");
  for (int term = 0; term < EVAL_TERM_COUNT; ++term) {
    const bool shown = term == TERM_MATERIAL || (term == TERM_LONE_KING) == trace.lone_king;
    if (!shown) continue;
    add(" %-18s|%8d |%8d |%8d\n", EVAL_TERM_NAMES[term], trace.white[term], trace.black[term],
        trace.white[term] - trace.black[term]);
  }
  add("-------------------+---------+---------+---------\n");
  add("Total (white's view): %d\n", total);
  add("Static evaluation (side to move): %d\n", p.side_to_move == WHITE ? total : -total);
  return n;
}
