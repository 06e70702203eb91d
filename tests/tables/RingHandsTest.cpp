// Real hands of every family at a cash table played by bots, sampled: a few hundred hands each
// under the sanitizers (the long runs are in RingHands.release.cpp). Money is checked after every
// hand.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <random>

#include "tables/BotHands.h"

namespace {

TEST(RingHands, EveryFamilyPlaysBotHandsAndConservesMoney) {
  int twice = 0;
  for (const BotGame& game : BotGames()) {
    const BotHandsResult r = PlayBotHands(game, 100, 42);
    EXPECT_GE(r.hands, 100) << game.Game;
    EXPECT_GT(r.rake, TMoney()) << game.Game << ": raked hands";
    if (game.Mixed) {
      EXPECT_GE(r.games.size(), 2u) << game.Game << ": the games rotate";
    }
    twice += r.twice;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(twice, 0) << "some all-in hands were run twice";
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


// A pause asked for after the hand must not undo a close asked for at the same moment: the next
// pass finds the table closing and leaves it closing (before, it paused the table and its thread
// waited for a resume that a closing table never gets).
class PassTable : public TRingGame {
 public:
  using TRingGame::TRingGame;
  using TRingGame::PlayHand;
};

TEST(RingHandFlow, APauseAfterTheHandDoesNotUndoAClose) {
  MoneyWorld world;
  for (TRingStatus closing : {rsCloseNow, rsCloseHand}) {
    PassTable t("Pause", "");
    t.SetGameStatus(closing);
    t.SetPauseAfter(true);
    // The pass runs on its own thread so that a table wrongly paused cannot hang the test.
    auto pass = std::async(std::launch::async, [&] { t.PlayHand(); });
    if (pass.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the pass waits in a pause";
      t.StopGameNow("test");
    }
    pass.get();
    EXPECT_EQ(t.GameStatus(), closing);
    EXPECT_FALSE(t.PauseAfter());
    t.SetGameStatus(rsClosed);
  }
}

}  // namespace
