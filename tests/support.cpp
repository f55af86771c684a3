// Start-up tables every test relies on, filled once before the first test.
#include <gtest/gtest.h>

#include "support.h"

#include <fstream>

#include "core/bitboard.h"
#include "core/movegen.h"
#include "core/position.h"
#include "search/search.h"

namespace {

// GoogleTest takes ownership of the registered object and calls SetUp from RUN_ALL_TESTS. The
// variable below exists for its initializer, which registers the environment before main begins.
class EngineTables : public ::testing::Environment {
 public:
  void SetUp() override {
    init_attack_tables();
    init_keys();
    build_reduction_tables();
  }
};

::testing::Environment* const engine_tables =
    ::testing::AddGlobalTestEnvironment(new EngineTables);

}  // namespace

// The static buffer is overwritten by each call, so the moves are copied into a vector that stays
// valid afterwards. Calls from several threads at once would share that buffer.
std::vector<Move> legal_moves(Position& position) {
  static MoveEntry buffer[MAX_MOVES];
  MoveList list;
  init_move_list(list, buffer, position);
  generate_all(list);
  std::vector<Move> moves;
  for (const MoveEntry* e = list.begin; e != list.end; ++e) moves.push_back(e->move);
  return moves;
}

std::vector<std::string> suite_fens() {
  std::vector<std::string> fens;
  std::ifstream in(std::string(VELMOR_SOURCE_DIR) + "/tests/data/perft_public.epd");
  std::string line;
  // Keeps what stands before the first semicolon: "FEN ;D1 20" gives "FEN " with its blank. A line
  // without one is kept whole, since substr accepts npos as the length.
  while (std::getline(in, line))
    if (!line.empty()) fens.push_back(line.substr(0, line.find(';')));
  return fens;
}

// A macro because `max` must be a string literal: the compiler joins adjacent literals, so "8192"
// gives "max 8192" inside one constant. The FEN tests expect a program's output to begin with
// exactly this text and cut it off by its length, so option order, defaults and spacing must match
// the programs.
#define IDENTIFICATION_WITH_HASH_MAX(max)                                                        \
  "id name Velmor\n"                                                                             \
  "id author Pennick\n"                                                                          \
  "option name Hash type spin default 64 min 1 max " max "\n"                                    \
  "option name MultiPV type spin default 1 min 1 max 10\n"                                       \
  "option name FEN_Export type combo default Arena var Arena var X-FEN var Shredder var Standard\n" \
  "option name UCI_Chess960 type check default false\n"                                          \
  "option name Ponder type check default false\n"                                                \
  "option name Move Overhead type spin default 30 min 0 max 5000\n"                              \
  "option name Clear Hash type button\n"                                                         \
  "option name Threads type spin default 1 min 1 max 256\n"                                      \
  "option name UCI_LimitStrength type check default false\n"                                    \
  "option name UCI_Elo type spin default 1000 min 1000 max 1850\n"                               \
  "option name Slow Mover type spin default 100 min 10 max 1000\n"                              \
  "option name UCI_ShowWDL type check default false\n"                                          \
  "option name UCI_AnalyseMode type check default false\n"                                      \
  "option name Debug Log File type string default <empty>\n"                                    \
  "uciok\n"

// The extern declarations in support.h give these two constants external linkage; a const pointer
// at namespace scope would otherwise be private to this source.
const char* const IDENTIFICATION = IDENTIFICATION_WITH_HASH_MAX("8192");
const char* const IDENTIFICATION32 = IDENTIFICATION_WITH_HASH_MAX("2048");

const char* identification_of(const std::string& path) {
  // Compares the text of the path, so anything but the exact VELMOR32_PATH string gets the block
  // with 8192.
  return path == VELMOR32_PATH ? IDENTIFICATION32 : IDENTIFICATION;
}
