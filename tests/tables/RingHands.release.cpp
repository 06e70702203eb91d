// The long bot runs: 100,000 hands of every family at the most seats it allows, money checked
// after every hand.
#include <gtest/gtest.h>

#include "tables/BotHands.h"

namespace {

TEST(RingHandsLong, AHundredThousandBotHandsOfEveryFamily) {
  for (const BotGame& game : BotGames()) {
    const BotHandsResult r = PlayBotHands(game, 100000, 2026);
    EXPECT_GE(r.hands, 100000) << game.Game;
    EXPECT_GT(r.leaves, 0) << game.Game << ": some bots left in the middle of a hand";
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
