// Tournaments played to their end at real tables: hands to a winner on one table and many, busts
// and finishing places, bounties, the prize pool and its payouts, with the money checked.
#include <gtest/gtest.h>

#include <cstdio>

#include "tournaments/BotTournament.h"

namespace {

class TourneyPlay : public ::testing::Test {
 protected:
  CapturedLog log;
  TourneyWorld w;

  void ExpectNoErrors() {
    // The world keeps its accounts in memory: the store's note on that is no fault of the run.
    for (const std::string& e : log.Errors())
      if (e.find("Accounts.db is not loaded") == std::string::npos) ADD_FAILURE() << e;
  }
};

TEST_F(TourneyPlay, TwentyBotsOnTwoTablesPlayToOneWinnerWithProgressiveBounties) {
  BotTourneyTerms terms;
  terms.Players = 20;
  terms.Bounty = "2";
  terms.PKO = true;
  const BotTourneyResult r = PlayBotTournament(w, terms);
  ASSERT_TRUE(r.Ended) << r.Finishers.size() << " finished";
  ExpectEveryPlaceOnce(r, 20);
  EXPECT_EQ(r.Pool, TMoney::FromUnits(8 * 20)) << "the buy-ins less the bounties";
  EXPECT_EQ(r.Winnings, r.Pool);
  EXPECT_EQ(r.BountiesPaid + r.BountiesKept, r.BountiesCollected);
  EXPECT_GT(r.Hands, 0);
  std::printf("%lld hands, %.2f s\n", static_cast<long long>(r.Hands), r.Seconds);
  ExpectNoErrors();
}

}  // namespace
