// Evaluation speed: evaluates the positions of a perft-suite file and every
// child reached by one legal move, many times over, with the caches warm and
// cold, and prints positions per second. The children are reached by making
// and unmaking each move; that cost is measured alongside and taken off.
// It also prints checksums of the evaluations, exchange values and picking
// orders, for comparing the 64-bit and 32-bit builds.
//
//   velmor_evalbench [suite-file [passes]]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/movegen.h"
#include "core/position.h"
#include "core/see.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/ordering.h"

#ifndef VELMOR_EVALBENCH_SUITE
#define VELMOR_EVALBENCH_SUITE "tests/data/perft_public.epd"
#endif

namespace {

constexpr int32_t FULL = 32767;

struct Root {
  std::unique_ptr<Position> position;
  std::vector<Move> moves;
};

enum CacheState { WARM, EVAL_CACHE_COLD, BOTH_COLD, MAKE_ONLY };

// Keeps the evaluations from being optimised away.
volatile uint64_t sink;

// One pass over every root and child; returns the seconds the pass took,
// clearing done beforehand excluded.
double timed_pass(std::vector<Root>& roots, CacheState state, EvalStats& stats) {
  if (state == EVAL_CACHE_COLD || state == BOTH_COLD) eval_cache_clear();
  if (state == BOTH_COLD) pawn_table_clear();
  uint64_t sum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (Root& r : roots) {
    Position& p = *r.position;
    if (state != MAKE_ONLY) sum += (uint32_t)evaluate(p, -FULL, FULL, stats);
    for (Move m : r.moves) {
      make_move(p, m);
      sum += state == MAKE_ONLY ? p.key : (uint32_t)evaluate(p, -FULL, FULL, stats);
      unmake_move(p);
    }
  }
  const auto stop = std::chrono::steady_clock::now();
  sink = sink + sum;
  return std::chrono::duration<double>(stop - start).count();
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Seconds per pass spent in evaluation: passes with and without the
// evaluation alternate, and the median difference of each pair is taken, so
// that changes in the machine's load fall on both halves alike. The median
// pass with evaluation is returned in *with_make.
double evaluation_seconds(std::vector<Root>& roots, CacheState state, int passes, EvalStats& stats,
                          double* with_make) {
  std::vector<double> differences, totals;
  for (int i = 0; i < passes; ++i) {
    const double overhead = timed_pass(roots, MAKE_ONLY, stats);
    const double t = timed_pass(roots, state, stats);
    differences.push_back(t - overhead);
    totals.push_back(t);
  }
  *with_make = median(totals);
  return median(differences);
}

// FNV-1a over 32-bit words.
struct Checksum {
  uint64_t h = 1469598103934665603ull;
  void add(uint32_t x) {
    for (int i = 0; i < 4; ++i) {
      h ^= (x >> (8 * i)) & 0xff;
      h *= 1099511628211ull;
    }
  }
};

// Evaluations (cold), exchange values of every move, and the picking order
// of every list with the first move as hash move.
void print_checksums(std::vector<Root>& roots) {
  Checksum eval_sum, see_sum, order_sum;
  EvalStats stats{};
  static MoveEntry buffer[MAX_MOVES];
  const Move killers[2] = {0, 0};
  auto visit = [&](Position& p) {
    eval_cache_clear();
    pawn_table_clear();
    eval_sum.add((uint32_t)evaluate(p, -FULL, FULL, stats));
    MoveList list;
    init_move_list(list, buffer, p);
    generate_all(list);
    for (MoveEntry* e = list.begin; e != list.end; ++e) see_sum.add((uint32_t)see(e->move, p));
    if (list.end != list.begin) list.hash_move = list.end[-1].move;
    score_moves(list, killers, killers);
    while (Move m = pick_next_move(list)) order_sum.add(m);
  };
  for (Root& r : roots) {
    Position& p = *r.position;
    visit(p);
    for (Move m : r.moves) {
      make_move(p, m);
      visit(p);
      unmake_move(p);
    }
  }
  std::printf("checksums: eval %016llx  see %016llx  order %016llx\n", (unsigned long long)eval_sum.h,
              (unsigned long long)see_sum.h, (unsigned long long)order_sum.h);
}

}  // namespace

int main(int argc, char** argv) {
  const char* suite = argc > 1 ? argv[1] : VELMOR_EVALBENCH_SUITE;
  const int passes = argc > 2 ? std::atoi(argv[2]) : 400;
  if (passes < 1) return 0;

  init_attack_tables();
  init_keys();
  eval_cache_clear();
  pawn_table_clear();

  std::ifstream in(suite);
  if (!in) {
    std::fprintf(stderr, "Could not open file: %s\n", suite);
    return 0;
  }
  std::vector<Root> roots;
  std::string line;
  size_t positions = 0;
  static MoveEntry buffer[MAX_MOVES];
  while (std::getline(in, line)) {
    const std::string fen = line.substr(0, line.find(';'));
    if (fen.empty()) continue;
    Root r{std::unique_ptr<Position>(new Position()), {}};
    int stop = 0;
    if (!read_fen(*r.position, fen.c_str(), &stop)) continue;
    MoveList list;
    init_move_list(list, buffer, *r.position);
    generate_all(list);
    for (MoveEntry* e = list.begin; e != list.end; ++e) r.moves.push_back(e->move);
    positions += 1 + r.moves.size();
    roots.push_back(std::move(r));
  }
  std::printf("%zu positions (%zu from the file and their children), %d passes\n", positions,
              roots.size(), passes);

  EvalStats stats{};
  timed_pass(roots, BOTH_COLD, stats);
  const struct {
    CacheState state;
    int passes;
    const char* name;
  } runs[] = {
      {WARM, passes, "warm (cache hits)"},
      {EVAL_CACHE_COLD, passes / 4 + 1, "evaluation cache cold, pawn table warm"},
      {BOTH_COLD, passes / 4 + 1, "both caches cold"},
  };
  const double count = (double)positions;
  for (const auto& run : runs) {
    double with_make = 0;
    const double net = evaluation_seconds(roots, run.state, run.passes, stats, &with_make);
    std::printf("%-40s %12.0f positions/s  (%.1f ns each; with make/unmake %.0f/s)\n", run.name,
                count / net, net * 1e9 / count, count / with_make);
  }
  print_checksums(roots);
  return 0;
}
