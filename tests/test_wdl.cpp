// The win/draw/loss model of the score lines.
#include <gtest/gtest.h>

#include <memory>

#include "core/fen.h"
#include "core/position.h"
#include "search/wdl.h"

namespace {

// Over every material and a wide sweep of scores: the three chances are
// per mille, sum to 1000, the win chance never falls and the loss chance
// never rises as the score grows, and a score and its negation swap win and
// loss.
TEST(Wdl, ChancesSumToAThousandAndFollowTheScore) {
  for (int material = 0; material <= 100; ++material) {
    WdlChances previous = wdl_for_score(-40000, material);
    EXPECT_EQ(previous.win, 0) << material;
    EXPECT_EQ(previous.loss, 1000) << material;
    for (int32_t score = -40000; score <= 40000; score += score > -3000 && score < 3000 ? 1 : 97) {
      const WdlChances c = wdl_for_score(score, material);
      ASSERT_GE(c.win, 0);
      ASSERT_GE(c.draw, 0);
      ASSERT_GE(c.loss, 0);
      ASSERT_EQ(c.win + c.draw + c.loss, 1000) << "score " << score << " material " << material;
      ASSERT_GE(c.win, previous.win) << "score " << score << " material " << material;
      ASSERT_LE(c.loss, previous.loss) << "score " << score << " material " << material;
      const WdlChances mirrored = wdl_for_score(-score, material);
      ASSERT_EQ(mirrored.win, c.loss) << "score " << score << " material " << material;
      previous = c;
    }
    EXPECT_EQ(previous.win, 1000) << material;
  }
  // An even score has equal chances either way, and material below and
  // above the fitted range counts as its ends.
  for (int material : {17, 40, 78}) {
    const WdlChances even = wdl_for_score(0, material);
    EXPECT_EQ(even.win, even.loss) << material;
    EXPECT_GT(even.draw, even.win) << material;
  }
  EXPECT_EQ(wdl_for_score(150, 0).win, wdl_for_score(150, 17).win);
  EXPECT_EQ(wdl_for_score(150, 99).win, wdl_for_score(150, 78).win);
}

TEST(Wdl, MatesAreCertain) {
  EXPECT_EQ(wdl_for_mate(true).win, 1000);
  EXPECT_EQ(wdl_for_mate(true).draw + wdl_for_mate(true).loss, 0);
  EXPECT_EQ(wdl_for_mate(false).loss, 1000);
  EXPECT_EQ(wdl_for_mate(false).win + wdl_for_mate(false).draw, 0);
}

TEST(Wdl, MaterialCountsPiecesOfBothColours) {
  const struct {
    const char* fen;
    int material;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 78},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
      {"4k3/pp6/8/8/8/8/6B1/3QK1N1 b - - 0 1", 17},
      {"r3k3/8/8/8/8/8/8/4K2R w - - 0 1", 10},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Position> p(new Position());
    int stop = 0;
    ASSERT_EQ(read_fen(*p, c.fen, &stop), 1) << c.fen;
    EXPECT_EQ(wdl_material(*p), c.material) << c.fen;
  }
}

}  // namespace
