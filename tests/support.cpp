// Start-up tables every test relies on, filled once before the first test.
#include <gtest/gtest.h>

#include "support.h"

#include <fstream>

#include "core/bitboard.h"
#include "core/movegen.h"
#include "core/position.h"
#include "search/search.h"

namespace {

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
  while (std::getline(in, line))
    if (!line.empty()) fens.push_back(line.substr(0, line.find(';')));
  return fens;
}
