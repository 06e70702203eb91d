// Real hands of every family at a cash table played by bots, sampled: a few hundred hands each
// under the sanitizers (the long runs are in RingHands.release.cpp). Money is checked after every
// hand.
#include <gtest/gtest.h>

#include "tables/BotHands.h"

namespace {

TEST(RingHands, EveryFamilyPlaysBotHandsAndConservesMoney) {
  for (const BotGame& game : BotGames()) {
    const BotHandsResult r = PlayBotHands(game, 100, 42);
    EXPECT_GE(r.hands, 100) << game.Game;
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(RingHands, EightStudPlayersToSeventhStreetShareTheLastCard) {
  // Passive bots call everything: eight players reach seventh street, where the deck holds fewer
  // cards than players, so one community card is dealt; nothing runs out of cards.
  const BotHandsResult r = PlayBotHands({"Limit Stud", 8}, 60, 7, true);
  EXPECT_GE(r.hands, 60);
}

}  // namespace
