// Start-up tables every test relies on, filled once before the first test.
#include <gtest/gtest.h>

#include "core/bitboard.h"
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
