/*
 * Checks one rank attack once the tables are set up.
 */
#include <gtest/gtest.h>
#include "core/bitboard.h"
// 0xfe is bits 1 to 7, without square 0 itself.
TEST(Smoke, Builds) { init_attack_tables(); EXPECT_EQ(line_attacks(0, LINE_RANK, 1), 0xfeull); }
