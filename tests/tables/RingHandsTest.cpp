// Real hands of every family at a cash table played by bots, sampled: a few hundred hands each
// under the sanitizers (the long runs are in RingHands.release.cpp). Money is checked after every
// hand.
#include <gtest/gtest.h>

#include <random>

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

TEST(RingHands, ClosesAtRandomPointsOfRandomHandsReturnEveryStake) {
  // Each close pays every seat its stake as the hand began (or its chips between hands); the
  // checks of PlayBotHands then find accounts + house unchanged, the ring balance back at zero
  // and no crash line left.
  std::mt19937 rng(99);
  for (int i = 0; i < 40; ++i) {
    const BotGame& game = BotGames()[static_cast<size_t>(i) % BotGames().size()];
    PlayBotHands(game, static_cast<int64_t>(rng() % 3), 500 + static_cast<uint64_t>(i), false,
                 1 + static_cast<int>(rng() % 3000));
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
