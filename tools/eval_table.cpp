// The "eval" table, made from the trace the evaluation fills as it adds its
// terms up, so that the rows always sum to the score the search uses.
#include "tools/eval_table.h"

#include <cstdarg>
#include <cstdio>

#include "eval/evaluate.h"

namespace {

// The text being written and its length, which stays below its size.
struct TableText {
  char* text;
  size_t size;
  size_t length;
};

// Appends one formatted piece, cut when the buffer is full.
__attribute__((format(printf, 2, 3))) void add(TableText& t, const char* format, ...) {
  if (t.length + 1 >= t.size) return;
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(t.text + t.length, t.size - t.length, format, args);
  va_end(args);
  if (written > 0) t.length += (size_t)written < t.size - t.length ? (size_t)written : t.size - t.length - 1;
}

}  // namespace

int format_evaluation(char* text, size_t size, const Position& p) {
  EvalTrace trace;
  const int32_t total = evaluate_traced(p, trace);
  if (size == 0) return 0;
  text[0] = 0;
  TableText t{text, size, 0};
  add(t, "%-19s|%8s |%8s |%8s\n", " Term (centipawns)", "White", "Black", "Total");
  add(t, "-------------------+---------+---------+---------\n");
  for (int term = 0; term < EVAL_TERM_COUNT; ++term) {
    const bool shown = term == TERM_MATERIAL || (term == TERM_LONE_KING) == trace.lone_king;
    if (!shown) continue;
    add(t, " %-18s|%8d |%8d |%8d\n", EVAL_TERM_NAMES[term], trace.white[term], trace.black[term],
        trace.white[term] - trace.black[term]);
  }
  add(t, "-------------------+---------+---------+---------\n");
  add(t, "Total (white's view): %d\n", total);
  add(t, "Static evaluation (side to move): %d\n", p.side_to_move == WHITE ? total : -total);
  return (int)t.length;
}
