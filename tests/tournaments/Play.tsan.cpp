// Tables of one tournament playing side by side: their threads balance, move, bust and pay through
// the tournament's lock while the bots answer at each table.
#include <gtest/gtest.h>

#include "tournaments/BotTournament.h"

namespace {

TEST(TourneyPlayThreads, FortyBotsAtFourTablesPlayToTheEndWithTheMoneyAddingUp) {
  CapturedLog log;
  TourneyWorld w;
  BotTourneyTerms terms;
  terms.Players = 40;
  terms.Bounty = "2";
  terms.PKO = true;
  terms.Speed = 1e4;
  const BotTourneyResult r = PlayBotTournament(w, terms);
  ASSERT_TRUE(r.Ended);
  ExpectEveryPlaceOnce(r, 40);
  EXPECT_EQ(r.Winnings, r.Pool);
  EXPECT_EQ(r.BountiesPaid + r.BountiesKept, r.BountiesCollected);
}

}  // namespace
