// The "bench" mode: every position of a fixed list searched to a fixed
// depth from the same fresh state. The total node count is the engine's
// functional signature: both programs print the same, and a change that
// should not alter the search must leave it as it is.
#include "tools/bench.h"

#include <cstdio>
#include <cstdlib>

#include "core/fen.h"
#include "core/move_text.h"
#include "core/output.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"

namespace {

constexpr int BENCH_DEPTH = 10;
constexpr int BENCH_HASH_MB = 16;

// Openings to endgames, standard chess and Chess960; the Chess960 ones use
// rook-file castling fields.
const char* const BENCH_POSITIONS[] = {
    // standard: openings and middlegames
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4",
    "r1bqk2r/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQK2R w KQkq - 0 7",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R1BQ1RK1 w - - 0 8",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/3P1N2/PPP1NPPP/R4RK1 w - - 0 10",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    // standard: endgames
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1",
    "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
    "5k2/8/8/8/8/8/8/4K2R w K - 0 1",
    "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1",
    "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1",
    "4k3/1P6/8/8/8/8/K7/8 w - - 0 1",
    "8/k1P5/8/1K6/8/8/8/8 w - - 0 1",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
    "8/8/8/8/8/4k3/8/KQ6 w - - 0 1",
    "8/8/8/4k3/8/8/4PK2/8 w - - 0 1",
    // Chess960
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9",
    "b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9",
    "qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9",
    "1nbbnrkr/p1p1ppp1/3p4/1p3P1p/3Pq2P/8/PPP1P1P1/QNBBNRKR w HFhf - 0 9",
    "qnbnr1kr/ppp1b1pp/4p3/3p1p2/8/2NPP3/PPP1BPPP/QNB1R1KR w HEhe - 1 9",
    "rnq1kbnr/1p1b1ppp/p1ppp3/8/PPP1P1Q1/3B4/3P1PPP/RNB1K1NR w HAha - 3 8",
    "r1bkrn1b/p1pp1ppp/1q2pn2/8/Pp2P3/1P3NP1/2PP1P1P/RQBKRN1B w EAea - 0 6",
    "1qnbnrk1/1b2pp2/p1pp2pr/1p5p/3P1Q1P/1NP2N1R/PP2PPP1/B2B1RK1 b Ff - 2 11",
    "nr1rqbb1/ppk1pn2/2p3p1/3p1p1p/2PPNQ2/1N3P2/PP2P1PP/1RKR1BB1 b DB - 3 8",
    "r4bn1/3N1k1r/pqpppp2/6p1/PpP1b1Pp/3PPP2/1P2Q2P/R1BK1R1B b - - 3 31",
    "2kr4/2bp2Pr/p4n2/1p3pq1/3Pp2P/1Q3nR1/PPP2Pb1/BBRK2N1 b - - 2 22",
};
constexpr int BENCH_COUNT = (int)(sizeof BENCH_POSITIONS / sizeof BENCH_POSITIONS[0]);

// The bench's own engine, apart from the UCI dialogue's.
Engine bench_engine;

// A number argument, `fallback` when it is not given, taken into 1..max.
int bench_argument(const char* text, int fallback, int max) {
  if (!text) return fallback;
  const int value = std::atoi(text);
  return value < 1 ? 1 : value > max ? max : value;
}

}  // namespace

void run_bench(const char* depth_text, const char* threads_text, const char* hash_text) {
  const int depth = bench_argument(depth_text, BENCH_DEPTH, MAX_DEPTH);
  const int threads = bench_argument(threads_text, 1, MAX_THREADS);
  const int hash_mb = bench_argument(hash_text, BENCH_HASH_MB, MAX_HASH_MB);
  Engine& engine = bench_engine;
  engine.quiet = 1;
  engine.tables = main_eval_tables();
  engine.options.threads = threads;
  threads_set_count(threads);
  threads_wait_ready();
  engine.options.multipv = 1;
  engine.options.fen_export = 0;
  tt_free();
  if (!tt_allocate(hash_mb)) {
    send_text("info string ERROR: Could not initialise transposition table\n");
    return;
  }
  build_reduction_tables();
  send_formatted("Bench: %d positions, depth %d, %d MB table", BENCH_COUNT, depth, hash_mb);
  if (threads_count() > 1) send_formatted(", %d threads", threads_count());
  send_text("\n");

  uint64_t total = 0;
  // Only the searches are timed: clearing the tables between positions is
  // set-up, not search.
  int64_t search_us = 0;
  for (int i = 0; i < BENCH_COUNT; ++i) {
    int stop_index = 0;
    if (!read_fen(engine.position, BENCH_POSITIONS[i], &stop_index)) {
      send_formatted("%2d: unreadable position %s\n", i + 1, BENCH_POSITIONS[i]);
      continue;
    }
    // A fresh state for each position, so its count does not depend on
    // the positions before it.
    tt_clear();
    tt_generation = 0;
    eval_cache_clear();
    pawn_table_clear();
    threads_clear_tables();
    SearchLimits& limits = engine.limits;
    limits = SearchLimits{};
    limits.depth = depth;
    const int64_t start = now_us();
    search_root(engine);
    search_us += now_us() - start;
    const uint64_t nodes = search_nodes(engine);
    total += nodes;
    char best[8] = "-";
    if (engine.lines[0].line_pv[0])
      move_to_text(best, engine.lines[0].line_pv[0], engine.position,
                   engine.position.castle_notation);
    send_formatted("%2d: nodes %10llu  best %s  %s\n", i + 1, (unsigned long long)nodes, best,
                BENCH_POSITIONS[i]);
  }
  const int64_t ms = search_us / 1000;
  send_formatted("Total nodes: %llu\n", (unsigned long long)total);
  send_formatted("Time ms: %lld\n", (long long)ms);
  const unsigned long long nps =
      total * 1000000 / (uint64_t)(search_us > 0 ? search_us : 1);
  send_formatted("Nodes per second: %llu\n", nps);
  // The summary line distributed testing reads.
  send_formatted("%llu nodes %llu nps\n", (unsigned long long)total, nps);
}
