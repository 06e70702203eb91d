// The long tournament runs: a thousand bots at a hundred tables play a progressive-bounty
// tournament to its end, and the ledger identity holds over random fields, structures, bounties,
// chops and prize units. Exhaustive in Release; the sanitizer builds take a sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "tournaments/BotTournament.h"

namespace {

void ExpectNoErrorLines(const CapturedLog& log) {
  // The world keeps its accounts in memory: the store's note on that is no fault of the run.
  for (const std::string& e : log.Errors())
    if (e.find("Accounts.db is not loaded") == std::string::npos) ADD_FAILURE() << e;
}

TEST(BotTournamentLong, AThousandBotsPlayAProgressiveBountyTournamentToItsEnd) {
#ifdef CARDHALL_EXHAUSTIVE
  const int players = 1000;
#else
  const int players = 100;
#endif
  CapturedLog log;
  TourneyWorld w;
  BotTourneyTerms terms;
  terms.Players = players;
  terms.Seats = 10;
  terms.Bounty = "2";
  terms.PKO = true;
  terms.Seed = 1000;
  terms.Seconds = 900;
  const BotTourneyResult r = PlayBotTournament(w, terms);
  std::printf("%d players: %lld hands in %.1f s\n", players, static_cast<long long>(r.Hands), r.Seconds);
  ASSERT_TRUE(r.Ended) << r.Finishers.size() << " of " << players << " finished in the time";
  ExpectEveryPlaceOnce(r, players);
  EXPECT_EQ(r.Pool, TMoney::FromUnits(8) * players) << "the pool is what was collected for it";
  EXPECT_EQ(r.Winnings, r.Pool);
  EXPECT_EQ(r.BountiesPaid + r.BountiesKept, r.BountiesCollected);
  EXPECT_EQ(r.BountiesKept, TMoney()) << "every knockout had its winner";
  ExpectNoErrorLines(log);
}

// Percentages in hundredths adding up to 100.00, k places.
std::string RandomLine(std::mt19937_64& rng, int places) {
  std::vector<int> cuts{0, 10000};
  for (int i = 1; i < places; ++i) cuts.push_back(1 + static_cast<int>(rng() % 9999));
  std::sort(cuts.begin(), cuts.end());
  std::string line = "2-1000";
  for (size_t i = 1; i < cuts.size(); ++i) {
    const int p = cuts[i] - cuts[i - 1];
    if (p == 0) return RandomLine(rng, places);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", p / 100, p % 100);
    line += std::string(", ") + text;
  }
  return line;
}

TEST(BotTournamentLong, ThePrizesAndBountiesAddUpOverRandomFieldsStructuresAndUnits) {
#ifdef CARDHALL_EXHAUSTIVE
  const int runs = 120;
#else
  const int runs = 6;
#endif
  std::mt19937_64 rng(4506);
  const char* chops[] = {"No", "Equal", "50/50"};
  for (int run = 0; run < runs; ++run) {
    CapturedLog log;
    TourneyWorld w;
    BotTourneyTerms terms;
    terms.Seats = 2 + static_cast<int>(rng() % 9);
    terms.Players = terms.Seats * (1 + static_cast<int>(rng() % 4));
    if (terms.Players < 2) terms.Players = 2;
    // Amounts with cents need the prizes in cents.
    terms.Fractions = rng() % 2;
    const std::string cents = terms.Fractions ? ".37" : "";
    terms.BuyIn = std::to_string(5 + rng() % 20) + (rng() % 2 ? cents : "");
    terms.Bounty = rng() % 2 ? "1" + cents : "0";
    terms.PKO = rng() % 2;
    terms.AutoChop = chops[rng() % 3];
    terms.Payout = RandomLine(rng, 1 + static_cast<int>(rng() % 6));
    terms.PrizeBonus = rng() % 3 == 0 ? "7" + cents : "0";
    terms.MultiplyBonus = rng() % 2 ? "Yes" : "Min";
    terms.Seed = 7000 + static_cast<uint64_t>(run);
    terms.Seconds = 60;
    const std::string what = std::to_string(terms.Players) + " players, " + terms.Payout + ", " + terms.AutoChop +
                             (terms.Fractions ? ", cents" : ", whole units") + ", bounty " + terms.Bounty;
    const BotTourneyResult r = PlayBotTournament(w, terms);
    ASSERT_TRUE(r.Ended) << what << ": " << r.Finishers.size() << " finished";
    ExpectEveryPlaceOnce(r, terms.Players);
    EXPECT_EQ(r.Winnings, r.Pool) << what;
    EXPECT_EQ(r.BountiesPaid + r.BountiesKept, r.BountiesCollected) << what;
    ExpectNoErrorLines(log);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
